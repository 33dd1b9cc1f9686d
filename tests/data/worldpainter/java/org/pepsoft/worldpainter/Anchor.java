package org.pepsoft.worldpainter;

import java.io.Serializable;
import java.util.*;

public class Anchor implements Serializable { public enum Role { DETAIL, CAVE_FLOOR } public int dim; public Role role; public boolean invert; }
