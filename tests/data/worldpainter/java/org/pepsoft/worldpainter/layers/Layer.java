package org.pepsoft.worldpainter.layers;

import java.io.Serializable;
import java.util.*;

public abstract class Layer implements Serializable { public enum DataSize { BIT, NIBBLE, BYTE, BIT_PER_CHUNK, NONE } public String id, name; public int colour; public DataSize dataSize; }
