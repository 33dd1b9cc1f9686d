package org.pepsoft.worldpainter;

import java.io.Serializable;
import java.util.*;

public class World2 implements Serializable { public String name; public MixedMaterial[] mixedMaterials; public Map<Object, Dimension> dimensionsByAnchor; public java.awt.Point spawnPoint; }
