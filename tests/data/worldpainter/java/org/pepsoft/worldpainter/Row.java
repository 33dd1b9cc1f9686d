package org.pepsoft.worldpainter;

import java.io.Serializable;
import java.util.*;

public class Row implements Serializable { public org.pepsoft.minecraft.Material material; public int occurrence; }
