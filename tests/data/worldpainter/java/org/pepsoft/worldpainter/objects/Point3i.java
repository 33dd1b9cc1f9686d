package org.pepsoft.worldpainter.objects;

import java.io.Serializable;
import java.util.*;

public class Point3i implements Serializable { public int x, y, z; public Point3i(int x, int y, int z) { this.x = x; this.y = y; this.z = z; } public int hashCode() { return x * 31 * 31 + y * 31 + z; } public boolean equals(Object o) { return o instanceof Point3i p && p.x == x && p.y == y && p.z == z; } }
