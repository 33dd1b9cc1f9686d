package org.pepsoft.minecraft;

import java.io.Serializable;
import java.util.*;

public class Identity implements Serializable { public String name; public Map<String, String> properties; }
