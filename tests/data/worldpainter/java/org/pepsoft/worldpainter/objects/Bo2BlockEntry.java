package org.pepsoft.worldpainter.objects;

import java.io.Serializable;
import java.util.*;

public class Bo2BlockEntry implements Serializable { public org.pepsoft.minecraft.Material material; }
