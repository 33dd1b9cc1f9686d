package org.pepsoft.worldpainter.layers.groundcover;

import java.io.Serializable;
import java.util.*;

public class GroundCoverLayer extends org.pepsoft.worldpainter.layers.Layer { public org.pepsoft.worldpainter.MixedMaterial mixedMaterial; public int thickness; public boolean smooth; }
