package org.pepsoft.worldpainter.objects;

import java.io.Serializable;
import java.util.*;

public class Schem implements Serializable { public String name; public int width, height, length; public org.pepsoft.minecraft.Material[] palette; public int[] blocks; public Map<String, Serializable> attributes; }
