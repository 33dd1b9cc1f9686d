package org.pepsoft.worldpainter;

import java.io.Serializable;
import java.util.*;

public class Tile implements Serializable { public int x, y; public boolean tall; public short[] heightMap; public byte[] waterLevel; public byte[] terrain; public Map<Object, byte[]> layerData; public Map<Object, BitSet> bitLayerData; }
