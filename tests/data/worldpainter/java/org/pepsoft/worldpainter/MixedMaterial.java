package org.pepsoft.worldpainter;

import java.io.Serializable;
import java.util.*;

public class MixedMaterial implements Serializable { public enum Mode { SIMPLE, NOISE, BLOBS, LAYERED } public String name; public Row[] rows; public float scale; public Mode mode; public int colour; }
