package org.pepsoft.worldpainter;

import java.io.Serializable;
import java.util.*;

public class Theme implements Serializable { public int waterHeight; }
