package gen;

import java.lang.reflect.Array;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.lang.reflect.Proxy;
import java.util.ArrayList;
import java.util.Collection;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;

// Writes the JSON description of an object graph as the stream's reader should see it: objects of
// our own classes with their serialized fields (each class of the chain, topmost first), maps and
// lists of the collections library by their entries, boxed values, texts, enums, arrays and
// proxies. A node met again is written as {"ref": n}, n counting the objects described so far.
final class Describe {
  private final IdentityHashMap<Object, Integer> seen = new IdentityHashMap<>();
  private final StringBuilder out = new StringBuilder();

  static String of(List<Object> top, boolean freshPerTop) {
    Describe d = new Describe();
    d.out.append("[");
    for (int i = 0; i < top.size(); i++) {
      if (i > 0) d.out.append(",\n");
      if (freshPerTop) d.seen.clear();
      d.value(top.get(i));
    }
    d.out.append("]\n");
    return d.out.toString();
  }

  private void text(String s) {
    out.append('"');
    for (char c : s.toCharArray()) {
      if (c == '"' || c == '\\') out.append('\\').append(c);
      else if (c < 0x20 || c > 0x7e) out.append(String.format("\\u%04x", (int) c));
      else out.append(c);
    }
    out.append('"');
  }

  private void value(Object v) {
    if (v == null) { out.append("null"); return; }
    if (v instanceof String s) { out.append("{\"string\":"); text(s); out.append("}"); return; }
    if (v instanceof Boolean || v instanceof Number || v instanceof Character) {
      out.append("{\"boxed\":\"").append(v.getClass().getName()).append("\",\"value\":");
      if (v instanceof Character c) out.append((int) c); else out.append(v);
      out.append("}");
      return;
    }
    if (v instanceof Enum<?> e) { out.append("{\"enum\":"); text(e.name()); out.append("}"); return; }
    Integer prior = seen.get(v);
    if (prior != null) { out.append("{\"ref\":").append(prior).append("}"); return; }
    seen.put(v, seen.size());
    if (v.getClass().isArray()) { array(v); return; }
    if (Proxy.isProxyClass(v.getClass())) {
      out.append("{\"proxy\":[");
      Class<?>[] in = v.getClass().getInterfaces();
      for (int i = 0; i < in.length; i++) { if (i > 0) out.append(","); text(in[i].getName()); }
      out.append("],\"handler\":");
      value(Proxy.getInvocationHandler(v));
      out.append("}");
      return;
    }
    if (v instanceof java.util.BitSet bits) {
      // Written through its persistent field "bits", the words of the set.
      out.append("{\"class\":\"java.util.BitSet\",\"chain\":[{\"name\":\"java.util.BitSet\",\"fields\":{\"bits\":");
      seen.put(new Object(), seen.size());
      array(bits.toLongArray());
      out.append("}}]}");
      return;
    }
    if (v instanceof Map<?, ?> m) {
      out.append("{\"map\":[");
      boolean first = true;
      for (Map.Entry<?, ?> e : m.entrySet()) {
        if (!first) out.append(",");
        first = false;
        out.append("[");
        value(e.getKey());
        out.append(",");
        value(e.getValue());
        out.append("]");
      }
      out.append("]}");
      return;
    }
    if (v instanceof Collection<?> c) {
      out.append("{\"list\":[");
      boolean first = true;
      for (Object o : c) { if (!first) out.append(","); first = false; value(o); }
      out.append("]}");
      return;
    }
    object(v);
  }

  private void array(Object a) {
    Class<?> t = a.getClass().getComponentType();
    if (t.isPrimitive() && Array.getLength(a) > 64) {
      // Long primitive arrays by their length and a hash: 31 * h + element, from h = 1, each
      // element as a signed 32-bit integer (chars unsigned), in 32-bit arithmetic.
      int h = 1;
      for (int i = 0; i < Array.getLength(a); i++) {
        Object e = Array.get(a, i);
        int v = e instanceof Character c ? c : e instanceof Boolean z ? (z ? 1 : 0) : ((Number) e).intValue();
        h = 31 * h + v;
      }
      out.append("{\"array\":");
      text(a.getClass().getName());
      out.append(",\"length\":").append(Array.getLength(a)).append(",\"hash\":").append(h).append("}");
      return;
    }
    out.append("{\"array\":");
    text(a.getClass().getName());
    out.append(",\"elements\":[");
    for (int i = 0; i < Array.getLength(a); i++) {
      if (i > 0) out.append(",");
      Object e = Array.get(a, i);
      if (!t.isPrimitive()) value(e);
      else if (e instanceof Character c) out.append((int) c);
      else if (e instanceof Float f && (f.isNaN() || f.isInfinite())) text(f.toString());
      else if (e instanceof Double d && (d.isNaN() || d.isInfinite())) text(d.toString());
      else out.append(e);
    }
    out.append("]}");
  }

  private void object(Object v) {
    List<Class<?>> chain = new ArrayList<>();
    for (Class<?> c = v.getClass(); c != null && java.io.Serializable.class.isAssignableFrom(c); c = c.getSuperclass()) {
      chain.add(0, c);
    }
    out.append("{\"class\":");
    text(v.getClass().getName());
    out.append(",\"chain\":[");
    for (int k = 0; k < chain.size(); k++) {
      Class<?> c = chain.get(k);
      if (k > 0) out.append(",");
      out.append("{\"name\":");
      text(c.getName());
      out.append(",\"fields\":{");
      boolean first = true;
      if (!java.io.Externalizable.class.isAssignableFrom(c)) {
        for (Field f : c.getDeclaredFields()) {
          int mod = f.getModifiers();
          if (Modifier.isStatic(mod) || Modifier.isTransient(mod)) continue;
          if (!first) out.append(",");
          first = false;
          text(f.getName());
          out.append(":");
          try {
            f.setAccessible(true);
            Object fv = f.get(v);
            if (f.getType().isPrimitive()) {
              if (fv instanceof Character ch) out.append((int) ch); else out.append(fv);
            } else {
              value(fv);
            }
          } catch (IllegalAccessException e) {
            throw new RuntimeException(e);
          }
        }
      }
      out.append("}}");
    }
    out.append("]}");
  }
}
