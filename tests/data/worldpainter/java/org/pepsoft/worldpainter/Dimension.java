package org.pepsoft.worldpainter;

import java.io.Serializable;
import java.util.*;

public class Dimension implements Serializable { public String name; public Anchor anchor; public List<CustomBiome> customBiomes; public int minHeight, maxHeight; public Map<java.awt.Point, Tile> tiles; public long seed; public TileFactory tileFactory; public int borderLevel; }
