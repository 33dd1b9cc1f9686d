package org.pepsoft.worldpainter.layers;

import java.io.Serializable;
import java.util.*;

public class Bo2ObjectTube implements Serializable { public List<Object> objects; }
