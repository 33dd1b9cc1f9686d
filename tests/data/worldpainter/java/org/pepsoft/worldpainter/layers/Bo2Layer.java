package org.pepsoft.worldpainter.layers;

import java.io.Serializable;
import java.util.*;

public class Bo2Layer extends Layer { public int density; public Object objectProvider; }
