package org.pepsoft.worldpainter.objects;

import java.io.Serializable;
import java.util.*;

public class Bo2Object implements Serializable { public String name; public Map<Point3i, Bo2BlockEntry> blocks; public Map<String, Serializable> attributes; }
