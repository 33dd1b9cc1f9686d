package org.pepsoft.worldpainter;

import java.io.Serializable;
import java.util.*;

public class TileFactory implements Serializable { public Theme theme; }
