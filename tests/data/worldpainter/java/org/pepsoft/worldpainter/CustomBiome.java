package org.pepsoft.worldpainter;

import java.io.Serializable;
import java.util.*;

public class CustomBiome implements Serializable { public String name; public int id; public int colour; }
