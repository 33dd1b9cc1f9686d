package gen;

import java.io.Externalizable;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.ObjectInput;
import java.io.ObjectInputStream;
import java.io.ObjectOutput;
import java.io.ObjectOutputStream;
import java.io.Serializable;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

// Writes the reader's corpus: each stream NAME.ser beside NAME.json, the description of what it
// holds (Describe). Run by ../generate.sh.
public final class Gen {
  enum Colour { RED, GREEN, BLUE }

  static class Node implements Serializable {
    String label;
    Node next;
    Node self;
    Node(String label) { this.label = label; }
  }

  static class Base implements Serializable {
    int x = 1;
    String tag = "base";
  }

  static class Shadow extends Base {
    int x = 2;
    long wide = 1L << 40;
  }

  // A class with a write method: its fields, then an int and an object of its own.
  static class Extra implements Serializable {
    int kept = 5;
    transient int skipped = 9;
    private void writeObject(ObjectOutputStream out) throws IOException {
      out.defaultWriteObject();
      out.writeInt(12345);
      out.writeObject("after the fields");
    }
    private void readObject(ObjectInputStream in) throws IOException, ClassNotFoundException {
      in.defaultReadObject();
      in.readInt();
      in.readObject();
    }
  }

  public static class Ext implements Externalizable {
    public Ext() {}
    public void writeExternal(ObjectOutput out) throws IOException {
      out.writeShort(77);
      out.writeObject("inside external data");
    }
    public void readExternal(ObjectInput in) throws IOException, ClassNotFoundException {
      in.readShort();
      in.readObject();
    }
  }

  static class Primitives implements Serializable {
    byte b = -5;
    char c = '\u00e9';
    short s = -300;
    int i = -70000;
    long j = -5000000000L;
    float f = 1.5f;
    double d = -2.25;
    boolean z = true;
    byte[] bytes = {0, 1, -1, 127, -128};
    char[] chars = {'a', '\uffff'};
    short[] shorts = {(short) 0xFFFF, 1};
    int[] ints = {Integer.MIN_VALUE, Integer.MAX_VALUE};
    long[] longs = {Long.MIN_VALUE, 3};
    float[] floats = {0.5f, -0.0f};
    double[] doubles = {1e300, -1};
    boolean[] bools = {true, false};
    String[] texts = {"a", null, "a"};
    int[][] grid = {{1, 2}, {3}};
    Object[] empty = {};
  }

  static class Handler implements InvocationHandler, Serializable {
    String note = "handler";
    public Object invoke(Object proxy, Method m, Object[] args) { return null; }
  }

  static class Boxes implements Serializable {
    Integer i = 42;
    Boolean z = Boolean.FALSE;
    Long j = 7L;
    Short s = (short) -2;
    Byte b = (byte) 3;
    Character c = 'x';
    Float f = 0.25f;
    Double d = 8.0;
    Colour colour = Colour.GREEN;
    Colour none = null;
  }

  static void write(Path dir, String name, List<Object> top, boolean resetAfterFirst) throws IOException {
    try (ObjectOutputStream out = new ObjectOutputStream(new FileOutputStream(dir.resolve(name + ".ser").toFile()))) {
      for (int k = 0; k < top.size(); k++) {
        out.writeObject(top.get(k));
        if (k == 0 && resetAfterFirst) {
          out.reset();
          out.writeInt(0x01020304);
        }
      }
    }
    Files.writeString(dir.resolve(name + ".json"), Describe.of(top, resetAfterFirst), StandardCharsets.UTF_8);
  }

  public static void main(String[] args) throws IOException {
    Path dir = Path.of(args[0]);

    Map<String, Integer> hash = new HashMap<>();
    hash.put("one", 1);
    hash.put("two", 2);
    Map<String, String> tree = new TreeMap<>();
    tree.put("b", "B");
    tree.put("a", "A");
    List<Object> list = new ArrayList<>(Arrays.asList("x", 3, null, Colour.BLUE));
    Map<Object, Object> linked = new LinkedHashMap<>();
    linked.put(Colour.RED, list);
    write(dir, "collections", List.of(hash, tree, list, Collections.unmodifiableMap(new HashMap<>(hash)),
        Collections.synchronizedList(new ArrayList<>(List.of("s1", "s2"))),
        Collections.unmodifiableList(new ArrayList<>(List.of(1, 2, 3))), linked, new Boxes()), false);

    Node a = new Node("a");
    Node b = new Node("b");
    a.next = b;
    b.next = a;
    a.self = a;
    char[] big = new char[70000];
    Arrays.fill(big, 'w');
    Object proxy = Proxy.newProxyInstance(Gen.class.getClassLoader(), new Class<?>[] {Runnable.class}, new Handler());
    write(dir, "graph", List.of(a, new Shadow(), new Extra(), new Ext(), new Primitives(), new String(big),
        "nul\u0000 \u00e9 \ud83d\ude00 end", proxy), false);

    Node again = new Node("again");
    again.self = again;
    write(dir, "reset", List.of(again, again, "same", "same"), true);

    Worlds.write(dir);
  }
}
