package org.pepsoft.minecraft;

import java.io.Serializable;
import java.util.*;

public class Material implements Serializable { public Identity identity; }
