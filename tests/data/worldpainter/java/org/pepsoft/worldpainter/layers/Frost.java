package org.pepsoft.worldpainter.layers;

import java.io.Serializable;
import java.util.*;

public class Frost extends Layer {}
