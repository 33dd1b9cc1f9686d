// Sections: byte reading · leaves (strings, block data, descriptor headers) · frames (one per
// item that holds nested contents, resumed each time a nested item is done) · the driving loop.
#include "io/import/worldpainter/jser.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "io/anvil/nbt.hpp"

namespace quarrend::io::worldpainter::jser {

// Counts elements, not bytes: three ints give 3. The visitor is generic, so it relies on each
// vector type the array can hold having size().
size_t Array::size() const {
  return std::visit([](const auto& v) { return v.size(); }, data);
}

// One hop is enough. A reference's target comes from the handle table, and references never enter
// that table, so a target is never itself a reference. A dangling reference gives kNoItem, while
// null stays item 0.
ItemId Stream::resolve(ItemId id) const {
  if (id >= items.size()) return kNoItem;
  if (const auto* r = std::get_if<Reference>(&items[id])) return r->target;
  return id;
}

// No value for null, references and block data, which take no handle in the stream, and for an id
// out of range.
std::optional<uint32_t> Stream::handle_of(ItemId id) const {
  if (id >= items.size()) return std::nullopt;
  return std::visit(
      [](const auto& v) -> std::optional<uint32_t> {
        using T = std::decay_t<decltype(v)>;
        // Class descriptors sit behind a unique_ptr and need their own branch; the remaining item
        // types carry a handle member directly.
        if constexpr (std::is_same_v<T, NullItem> || std::is_same_v<T, Reference> || std::is_same_v<T, BlockData>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, std::unique_ptr<ClassDesc>>) {
          return v->handle;
        } else {
          return v.handle;
        }
      },
      items[id]);
}

namespace {

static_assert(sizeof(Item) <= 64, "an item's size bounds what a stream of small items costs");

// Type codes of the Java serialization protocol: one byte that opens an item and decides how the
// bytes after it are read.
enum : uint8_t {
  TC_NULL = 0x70, TC_REFERENCE = 0x71, TC_CLASSDESC = 0x72, TC_OBJECT = 0x73, TC_STRING = 0x74, TC_ARRAY = 0x75,
  TC_CLASS = 0x76, TC_BLOCKDATA = 0x77, TC_ENDBLOCKDATA = 0x78, TC_RESET = 0x79, TC_BLOCKDATALONG = 0x7A,
  TC_EXCEPTION = 0x7B, TC_LONGSTRING = 0x7C, TC_PROXYCLASSDESC = 0x7D, TC_ENUM = 0x7E
};
// Class descriptor flags. SC_WRITE_METHOD means an annotation follows the class's fields;
// SC_BLOCK_DATA means externalizable contents are framed and so can be read without knowing the
// class.
enum : uint8_t { SC_WRITE_METHOD = 0x01, SC_SERIALIZABLE = 0x02, SC_EXTERNALIZABLE = 0x04, SC_BLOCK_DATA = 0x08 };

// What a position of the grammar accepts: any content (top level and annotations, where block data
// may stand), an object value (fields and array elements), or a class descriptor.
enum class Want : uint8_t { Content, Value, Desc };

enum class FrameKind : uint8_t { Top, Annotation, Desc, Object, Array, Enum, Class, Exception };

// The saved position of one unfinished item. Frames live in a vector that may move when another is
// pushed, so state is updated before a push and no frame reference is used after it.
struct Frame {
  FrameKind kind = FrameKind::Top;
  uint8_t state = 0;
  // Stays kNoItem for objects and arrays until their class descriptor is read, because the
  // descriptor takes its handles first.
  ItemId item = kNoItem;
  uint32_t ci = 0;  // class of the chain being read (objects), annotation owner's class (annotations)
  // In an object array this holds the number of elements expected; the elements read so far are
  // counted by the array's own vector.
  uint32_t fi = 0;  // field or element being read
  uint32_t chain_at = 0;  // objects: where their chain starts in the chain stack
};
// Stands in Frame::ci to say that the annotation belongs to a descriptor and not to a class of an
// object. A real chain index stays below kMaxChain.
constexpr uint32_t kDescAnnotation = std::numeric_limits<uint32_t>::max();

// Bytes one value takes in the stream. 0 marks object types as well as unknown letters, so
// valid_type has to ask about object types separately.
size_t primitive_size(char t) {
  switch (t) {
    case 'B': case 'Z': return 1;
    case 'C': case 'S': return 2;
    case 'I': case 'F': return 4;
    case 'J': case 'D': return 8;
    default: return 0;
  }
}

bool valid_type(char t) { return primitive_size(t) != 0 || is_object_type(t); }

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

// A step of a frame: finished with a value, waiting for a nested item of some kind, or having
// pushed a frame of its own.
struct Step {
  enum Kind : uint8_t { Done, Child, Pushed } kind;
  ItemId value = 0;
  Want want = Want::Content;
};

// Reads the stream with an explicit stack of frames instead of recursion, so deep nesting uses
// heap memory up to kMaxDepth and not the call stack. Items are appended to one vector and name
// each other by index; adding one may move the others, so a reference into that vector must be
// fetched again after nested reading.
class Parser {
 public:
  // Item 0 is the null item from the start, so an id of 0 means null in fields, elements and class
  // links alike.
  explicit Parser(ByteSpan data) : data_(data) { out_.items.emplace_back(NullItem{}); }

  Result<Stream> run() {
    QRN_TRY(uint16_t magic, be<uint16_t>());
    if (magic != 0xACED) return fail_at(0, "not an object stream (magic " + hex(magic) + ")");
    QRN_TRY(uint16_t version, be<uint16_t>());
    if (version != 5) return fail_at(2, "stream version " + std::to_string(version) + " (only 5 is read)");
    stack_.push_back(Frame{FrameKind::Top});
    // The id the last finished item hands to the frame waiting for it. kNoItem means nothing was
    // handed over, which differs from 0, a null that was read.
    ItemId carry = kNoItem;
    while (!stack_.empty()) {
      QRN_TRY(Step step, resume(stack_.size() - 1, carry));
      // Cleared before the step is acted on, so a value reaches one frame once.
      carry = kNoItem;
      if (step.kind == Step::Done) {
        stack_.pop_back();
        carry = step.value;
      } else if (step.kind == Step::Child) {
        // A leaf goes back to the same frame on the next turn. Without a leaf, start has pushed a
        // frame that now runs first, and its result comes back through a later Done step.
        QRN_TRY(std::optional<ItemId> leaf, start(step.want));
        if (leaf) carry = *leaf;
      }
    }
    return std::move(out_);
  }

 private:
  // ---- byte reading --------------------------------------------------------------------------

  size_t remaining() const { return data_.size() - pos_; }
  Error fail_at(size_t at, const std::string& what) const {
    return Error::invalid_data(what + " at byte " + std::to_string(at));
  }
  Error fail(const std::string& what) const { return fail_at(pos_, what); }
  Status need(size_t n) const {
    if (remaining() < n) {
      return fail("stream ends: " + std::to_string(n) + " bytes needed, " + std::to_string(remaining()) + " remain");
    }
    return ok();
  }
  // Reads a big-endian value and advances; when too few bytes remain it fails and the position
  // stays put.
  template <class U>
  Result<U> be() {
    QRN_CHECK(need(sizeof(U)));
    U v = load<U>(pos_);
    pos_ += sizeof(U);
    return v;
  }
  // Does no bounds check: be calls need first, and array reading relies on check_count. Bytes are
  // joined high to low, so AC ED gives 0xAC, then 0xACED. The bit cast turns the raw bits into a
  // signed or floating value.
  template <class U>
  U load(size_t at) const {
    using Raw = std::conditional_t<sizeof(U) == 1, uint8_t,
                                   std::conditional_t<sizeof(U) == 2, uint16_t,
                                                      std::conditional_t<sizeof(U) == 4, uint32_t, uint64_t>>>;
    Raw r = 0;
    for (size_t i = 0; i < sizeof(U); ++i) r = static_cast<Raw>((r << 8) | data_[at + i]);
    return std::bit_cast<U>(r);
  }
  // A count of elements of at least `each` bytes, checked against the bytes that remain.
  Status check_count(uint64_t n, size_t each, const char* what) const {
    // Dividing avoids the overflow that n times each could cause. With 10 bytes left and 4 per
    // element, 10 / 4 is 2, so a count of 3 is refused. Callers check before they reserve, so a
    // false count cannot ask for a huge allocation.
    if (n > remaining() / std::max<size_t>(each, 1)) {
      return fail(std::string(what) + " of " + std::to_string(n) + " needs more than the " +
                  std::to_string(remaining()) + " bytes that remain");
    }
    return ok();
  }

  // ---- leaves --------------------------------------------------------------------------------

  ClassDesc& desc_mut(ItemId id) { return *std::get<std::unique_ptr<ClassDesc>>(out_.items[id]); }

  // May move every item in the vector. Items that contain others are therefore added empty, built
  // in a local and stored by id.
  ItemId add(Item item) {
    out_.items.push_back(std::move(item));
    return static_cast<ItemId>(out_.items.size() - 1);
  }
  // Handles are never written in the stream but follow from the order of these calls: the first
  // item after the start or a reset gets kBaseHandle, the third kBaseHandle + 2. Calling this
  // earlier or later than the protocol does would shift every later reference.
  uint32_t new_handle(ItemId id) {
    handles_.push_back(id);
    return kBaseHandle + static_cast<uint32_t>(handles_.size() - 1);
  }
  ItemId lookup(uint32_t handle) const {
    // The lower bound is tested first, since the unsigned subtraction would wrap for a smaller
    // handle.
    if (handle < kBaseHandle || handle - kBaseHandle >= handles_.size()) return kNoItem;
    return handles_[handle - kBaseHandle];
  }

  // The length is in bytes, not characters; modified UTF-8 may use several bytes for one
  // character. The check on the full 64 bits comes before the cast to size_t.
  Result<std::string> utf(uint64_t n) {
    QRN_CHECK(check_count(n, 1, "a text"));
    std::string s = anvil::from_modified_utf8(data_.subspan(pos_, static_cast<size_t>(n)));
    pos_ += static_cast<size_t>(n);
    return s;
  }
  Result<std::string> short_utf() {
    QRN_TRY(uint16_t n, be<uint16_t>());
    return utf(n);
  }
  Result<ItemId> new_string(uint8_t tc) {
    uint64_t n = 0;
    if (tc == TC_STRING) {
      QRN_TRY(uint16_t s, be<uint16_t>());
      n = s;
    } else {
      QRN_TRY(n, be<uint64_t>());
    }
    ItemId id = add(JString{});
    const uint32_t h = new_handle(id);
    QRN_TRY(std::string text, utf(n));
    out_.items[id] = JString{h, std::move(text)};
    return id;
  }
  // A string where the grammar wants one (a field's type, an enum's constant): new or earlier.
  Result<ItemId> string_object() {
    const size_t at = pos_;
    QRN_TRY(uint8_t tc, be<uint8_t>());
    if (tc == TC_STRING || tc == TC_LONGSTRING) return new_string(tc);
    if (tc == TC_REFERENCE) {
      QRN_TRY(uint32_t h, be<uint32_t>());
      const ItemId id = lookup(h);
      if (id == kNoItem || !out_.get<JString>(id)) return fail_at(at, "reference " + hex(h) + " is not a string");
      return id;
    }
    return fail_at(at, "a string was expected, found type code " + hex(tc));
  }
  Result<ItemId> block_data(uint8_t tc) {
    uint64_t n = 0;
    // The short form has a one-byte length, at most 255. The long form has a signed int, so a
    // negative length must be refused before it is widened to unsigned.
    if (tc == TC_BLOCKDATA) {
      QRN_TRY(uint8_t s, be<uint8_t>());
      n = s;
    } else {
      QRN_TRY(int32_t s, be<int32_t>());
      if (s < 0) return fail("negative block data length " + std::to_string(s));
      n = static_cast<uint64_t>(s);
    }
    QRN_CHECK(check_count(n, 1, "block data"));
    BlockData b;
    b.bytes.assign(data_.begin() + static_cast<ptrdiff_t>(pos_), data_.begin() + static_cast<ptrdiff_t>(pos_ + n));
    pos_ += static_cast<size_t>(n);
    return add(std::move(b));
  }
  Result<ItemId> class_desc_header() {
    QRN_TRY(std::string name, short_utf());
    QRN_TRY(uint64_t suid, be<uint64_t>());
    ItemId id = add(std::make_unique<ClassDesc>());
    ClassDesc d;
    // The handle is taken after the name and the suid but before the fields, whose type strings
    // take handles too. If the descriptor gets kBaseHandle, the first new type string gets
    // kBaseHandle + 1.
    d.handle = new_handle(id);
    d.name = std::move(name);
    d.suid = suid;
    QRN_TRY(d.flags, be<uint8_t>());
    QRN_TRY(uint16_t count, be<uint16_t>());
    // A field takes at least 3 bytes: one for its type and two for the length of its name.
    QRN_CHECK(check_count(count, 3, "a field list"));
    d.fields.reserve(count);
    for (uint16_t k = 0; k < count; ++k) {
      Field f;
      const size_t at = pos_;
      QRN_TRY(uint8_t t, be<uint8_t>());
      f.type = static_cast<char>(t);
      if (!valid_type(f.type)) return fail_at(at, "unknown field type code " + hex(t));
      QRN_TRY(f.name, short_utf());
      if (is_object_type(f.type)) {
        QRN_TRY(ItemId s, string_object());
        f.class_name = out_.get<JString>(s)->text;
      }
      d.fields.push_back(std::move(f));
    }
    // Stored only now because string_object may have added items while the fields were read. The
    // annotation and the superclass are still to come and are filled in by the descriptor's frame.
    out_.items[id] = std::make_unique<ClassDesc>(std::move(d));
    return id;
  }
  Result<ItemId> proxy_desc_header() {
    ItemId id = add(std::make_unique<ClassDesc>());
    ClassDesc d;
    d.proxy = true;
    d.handle = new_handle(id);
    QRN_TRY(int32_t count, be<int32_t>());
    if (count < 0) return fail("negative interface count " + std::to_string(count));
    // An interface name takes at least its two length bytes.
    QRN_CHECK(check_count(static_cast<uint64_t>(count), 2, "an interface list"));
    d.interfaces.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
      QRN_TRY(std::string s, short_utf());
      d.interfaces.push_back(std::move(s));
    }
    out_.items[id] = std::make_unique<ClassDesc>(std::move(d));
    return id;
  }

  // The descriptor a class link names (kNoItem for null), checked to be one.
  Result<const ClassDesc*> desc_of(ItemId link) const {
    const ItemId id = out_.resolve(link);
    if (id == 0) return static_cast<const ClassDesc*>(nullptr);
    const ClassDesc* d = out_.get<ClassDesc>(id);
    if (!d) return fail("class link is not a class descriptor");
    return d;
  }

  // Starts the nested item at the read position: a leaf comes back at once, anything that holds
  // nested items pushes its frame.
  Result<std::optional<ItemId>> start(Want want) {
    while (true) {
      const size_t at = pos_;
      QRN_TRY(uint8_t tc, be<uint8_t>());
      // Null counts as a descriptor here because it ends the superclass links. Callers that need a
      // real class, such as object and array, refuse it themselves.
      const bool is_desc = tc == TC_CLASSDESC || tc == TC_PROXYCLASSDESC || tc == TC_NULL || tc == TC_REFERENCE;
      if (want == Want::Desc && !is_desc) return fail_at(at, "a class descriptor was expected, found " + hex(tc));
      switch (tc) {
        case TC_NULL: return std::optional<ItemId>(0);
        case TC_REFERENCE: {
          QRN_TRY(uint32_t h, be<uint32_t>());
          const ItemId target = lookup(h);
          // A dangling reference is an error where a descriptor is due, since the class decides
          // how the next bytes are read. As a value it is kept with target kNoItem and reading
          // goes on.
          if (want == Want::Desc && (target == kNoItem || !out_.get<ClassDesc>(target))) {
            return fail_at(at, "reference " + hex(h) + " is not a class descriptor");
          }
          return std::optional<ItemId>(add(Reference{h, target}));
        }
        case TC_CLASSDESC: {
          QRN_TRY(ItemId id, class_desc_header());
          QRN_CHECK(push(Frame{FrameKind::Desc, 0, id}));
          return std::optional<ItemId>();
        }
        case TC_PROXYCLASSDESC: {
          QRN_TRY(ItemId id, proxy_desc_header());
          QRN_CHECK(push(Frame{FrameKind::Desc, 0, id}));
          return std::optional<ItemId>();
        }
        // No item or handle is made yet: the descriptor that follows is numbered before the
        // object, array, enum or class itself.
        case TC_OBJECT: QRN_CHECK(push(Frame{FrameKind::Object})); return std::optional<ItemId>();
        case TC_ARRAY: QRN_CHECK(push(Frame{FrameKind::Array})); return std::optional<ItemId>();
        case TC_ENUM: QRN_CHECK(push(Frame{FrameKind::Enum})); return std::optional<ItemId>();
        case TC_CLASS: QRN_CHECK(push(Frame{FrameKind::Class})); return std::optional<ItemId>();
        case TC_STRING:
        case TC_LONGSTRING: {
          QRN_TRY(ItemId id, new_string(tc));
          return std::optional<ItemId>(id);
        }
        case TC_BLOCKDATA:
        case TC_BLOCKDATALONG: {
          if (want != Want::Content) return fail_at(at, "block data where an object value was expected");
          QRN_TRY(ItemId id, block_data(tc));
          return std::optional<ItemId>(id);
        }
        case TC_RESET:
          // Clears only the handle numbering. Items already read stay, and earlier references keep
          // working because they hold item ids.
          handles_.clear();
          // A reset stands alone among contents; before a value the value itself follows.
          if (want == Want::Content) return std::optional<ItemId>(0);
          continue;
        case TC_EXCEPTION:
          // The exception object is numbered from a fresh table, and the table is cleared again
          // once it has been read, so the contents after it also start at kBaseHandle.
          handles_.clear();
          QRN_CHECK(push(Frame{FrameKind::Exception}));
          return std::optional<ItemId>();
        case TC_ENDBLOCKDATA: return fail_at(at, "end of block data outside an annotation");
        default: return fail_at(at, "unknown type code " + hex(tc));
      }
    }
  }

  // Descriptors and annotations count as levels too: an object inside another object's annotation
  // is already the third frame above the top one.
  Status push(Frame f) {
    if (stack_.size() >= kMaxDepth) return fail("objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    stack_.push_back(f);
    return ok();
  }

  // ---- frames --------------------------------------------------------------------------------

  Result<Step> resume(size_t at, ItemId carry) {
    switch (stack_[at].kind) {
      case FrameKind::Top: return top(stack_[at], carry);
      case FrameKind::Annotation: return annotation(stack_[at], carry);
      case FrameKind::Desc: return desc(at, carry);
      case FrameKind::Object: return object(at, carry);
      case FrameKind::Array: return array(stack_[at], carry);
      case FrameKind::Enum: return enumeration(stack_[at], carry);
      case FrameKind::Class: return jclass(stack_[at], carry);
      case FrameKind::Exception:
        if (stack_[at].state++ == 0) return Step{Step::Child, 0, Want::Value};
        handles_.clear();
        return Step{Step::Done, 0};
    }
    return Step{Step::Done, 0};
  }

  Result<Step> top(Frame& f, ItemId carry) {
    if (carry != kNoItem) out_.contents.push_back(carry);
    (void)f;
    // The stream may end only between top-level items; a header with nothing after it gives empty
    // contents.
    if (pos_ == data_.size()) return Step{Step::Done, 0};
    return Step{Step::Child, 0, Want::Content};
  }

  // Looked up anew for each item, since reading the previous one may have moved the owner in the
  // item vector.
  std::vector<ItemId>& annotation_of(const Frame& f) {
    if (f.ci == kDescAnnotation) return desc_mut(f.item).annotation;
    return std::get<Object>(out_.items[f.item]).data[f.ci].annotation;
  }

  Result<Step> annotation(Frame& f, ItemId carry) {
    if (carry != kNoItem) annotation_of(f).push_back(carry);
    // Unlike the top level, an annotation must be closed by its end marker, so running out of
    // bytes here is an error.
    QRN_CHECK(need(1));
    if (data_[pos_] == TC_ENDBLOCKDATA) {
      ++pos_;
      return Step{Step::Done, 0};
    }
    return Step{Step::Child, 0, Want::Content};
  }

  // After the header come the annotation and then the superclass link, in that order. The carry
  // after the annotation is ignored; the next one is the superclass: null, a new descriptor or a
  // reference, kept unresolved.
  Result<Step> desc(size_t at, ItemId carry) {
    Frame& f = stack_[at];
    switch (f.state) {
      case 0: {
        f.state = 1;
        const Frame a{FrameKind::Annotation, 0, f.item, kDescAnnotation};
        QRN_CHECK(push(a));
        return Step{Step::Pushed};
      }
      case 1: f.state = 2; return Step{Step::Child, 0, Want::Desc};
      default: desc_mut(f.item).super = carry; return Step{Step::Done, f.item};
    }
  }

  Result<Value> primitive(char t) {
    Value v;
    v.type = t;
    switch (t) {
      case 'B': { QRN_TRY(int8_t x, be<int8_t>()); v.i = x; break; }
      // Any nonzero byte reads as 1. Boolean arrays keep their bytes as they are.
      case 'Z': { QRN_TRY(uint8_t x, be<uint8_t>()); v.i = x != 0; break; }
      case 'C': { QRN_TRY(uint16_t x, be<uint16_t>()); v.i = x; break; }
      case 'S': { QRN_TRY(int16_t x, be<int16_t>()); v.i = x; break; }
      case 'I': { QRN_TRY(int32_t x, be<int32_t>()); v.i = x; break; }
      case 'J': { QRN_TRY(int64_t x, be<int64_t>()); v.i = x; break; }
      case 'F': { QRN_TRY(float x, be<float>()); v.f = x; break; }
      // Only 'D' gets here: the field types were checked with the descriptor, and object types are
      // handled by the caller.
      default: { QRN_TRY(double x, be<double>()); v.f = x; break; }
    }
    return v;
  }

  // The class chain of a class link, topmost superclass first, onto the chain stack.
  Status push_chain(ItemId link) {
    const size_t start = chains_.size();
    for (ItemId l = link;;) {
      QRN_TRY(const ClassDesc* d, desc_of(l));
      if (!d) break;
      // The limit also stops a descriptor whose superclass links lead back to itself, which would
      // otherwise loop without end.
      if (chains_.size() - start >= kMaxChain) {
        return fail("class chain longer than " + std::to_string(kMaxChain) + " descriptors");
      }
      chains_.push_back(out_.resolve(l));
      l = d->super;
    }
    std::reverse(chains_.begin() + static_cast<ptrdiff_t>(start), chains_.end());
    return ok();
  }

  // States: 0 asks for the descriptor, 1 sets up the object, 2 reads on, 3 waits for an object
  // field, 4 waits for an annotation. For a class with an int and then a text, the int is read in
  // place, the frame waits in state 3 with fi at 1, and resumes with fi at 2.
  Result<Step> object(size_t at, ItemId carry) {
    Frame& f = stack_[at];
    if (f.state == 0) {
      f.state = 1;
      return Step{Step::Child, 0, Want::Desc};
    }
    if (f.state == 1) {
      if (out_.resolve(carry) == 0) return fail("object without a class descriptor");
      // Nested objects put their chains above this point and cut them off again when done, so on
      // each resume the stack ends with this object's own chain.
      f.chain_at = static_cast<uint32_t>(chains_.size());
      QRN_CHECK(push_chain(carry));
      f.item = add(Object{});
      Object o;
      // The handle exists before any field is read, so a field can refer back to the object that
      // holds it.
      o.handle = new_handle(f.item);
      o.class_link = carry;
      // One entry per class of the chain, in the same order, so ci indexes both.
      o.data.resize(chains_.size() - f.chain_at);
      out_.items[f.item] = std::move(o);
      f.state = 2;
      carry = kNoItem;
    }
    // Fetched on every resume, since nested items may have moved the object. Nothing below adds an
    // item before returning, so it stays valid for the rest of the call.
    auto& data = std::get<Object>(out_.items[f.item]).data;
    if (f.state == 3) {  // an object field's value came back
      const ClassDesc& d = desc_mut(chains_[f.chain_at + f.ci]);
      data[f.ci].values.push_back(Value{d.fields[f.fi].type, 0, 0, carry});
      ++f.fi;
      f.state = 2;
    } else if (f.state == 4) {  // a class's annotation is done
      ++f.ci;
      f.fi = 0;
      f.state = 2;
    }
    while (f.chain_at + f.ci < chains_.size()) {
      const ClassDesc& d = desc_mut(chains_[f.chain_at + f.ci]);
      ClassData& cd = data[f.ci];
      const bool external = (d.flags & SC_EXTERNALIZABLE) != 0;
      // Without block data nothing in the stream marks where such contents end, so neither they
      // nor anything after them could be read.
      if (external && !(d.flags & SC_BLOCK_DATA)) {
        return fail("externalizable class " + d.name + " written without block data cannot be read");
      }
      if (!external) {
        // Field values are appended in descriptor order, so values[k] belongs to fields[k].
        if (f.fi == 0) cd.values.reserve(d.fields.size());
        while (f.fi < d.fields.size()) {
          const char t = d.fields[f.fi].type;
          if (is_object_type(t)) {
            f.state = 3;
            return Step{Step::Child, 0, Want::Value};
          }
          QRN_TRY(Value v, primitive(t));
          cd.values.push_back(v);
          ++f.fi;
        }
      }
      // An externalizable class has no field values here, only an annotation; a serializable one
      // has an annotation after its fields when it was written by its own write method.
      if (external || (d.flags & SC_WRITE_METHOD)) {
        cd.has_annotation = true;
        f.state = 4;
        const Frame a{FrameKind::Annotation, 0, f.item, f.ci};
        QRN_CHECK(push(a));
        return Step{Step::Pushed};
      }
      ++f.ci;
      f.fi = 0;
    }
    // Drops this object's chain, so that the enclosing object's chain is last again.
    chains_.resize(f.chain_at);
    return Step{Step::Done, f.item};
  }

  // The caller must have checked that n elements fit in the remaining bytes; load does not.
  template <class T>
  Result<std::vector<T>> primitives(size_t n) {
    std::vector<T> v(n);
    for (size_t k = 0; k < n; ++k) v[k] = load<T>(pos_ + k * sizeof(T));
    pos_ += n * sizeof(T);
    return v;
  }

  Result<Step> array(Frame& f, ItemId carry) {
    if (f.state == 0) {
      f.state = 1;
      return Step{Step::Child, 0, Want::Desc};
    }
    if (f.state == 1) {
      QRN_TRY(const ClassDesc* d, desc_of(carry));
      // The second letter of the class name gives the element type: "[I" holds ints, while "[[I"
      // has '[' there and holds arrays, read as object elements.
      if (!d || d->name.size() < 2 || d->name[0] != '[' || !valid_type(d->name[1])) {
        return fail("array without an array class descriptor");
      }
      f.item = add(Array{});
      Array a;
      // Taken before the size and the elements, so an element can refer to the array itself.
      a.handle = new_handle(f.item);
      a.class_link = carry;
      a.element_type = d->name[1];
      QRN_TRY(int32_t n, be<int32_t>());
      if (n < 0) return fail("negative array size " + std::to_string(n));
      const size_t count = static_cast<size_t>(n);
      // An object element takes at least its one type code byte, which bounds the reserve below by
      // the bytes that remain.
      QRN_CHECK(check_count(count, std::max<size_t>(primitive_size(a.element_type), 1), "an array"));
      switch (a.element_type) {
        case 'B': { QRN_TRY(a.data, primitives<int8_t>(count)); break; }
        case 'Z': { QRN_TRY(a.data, primitives<uint8_t>(count)); break; }
        case 'C': { QRN_TRY(a.data, primitives<uint16_t>(count)); break; }
        case 'S': { QRN_TRY(a.data, primitives<int16_t>(count)); break; }
        case 'I': { QRN_TRY(a.data, primitives<int32_t>(count)); break; }
        case 'J': { QRN_TRY(a.data, primitives<int64_t>(count)); break; }
        case 'F': { QRN_TRY(a.data, primitives<float>(count)); break; }
        case 'D': { QRN_TRY(a.data, primitives<double>(count)); break; }
        default: {
          std::vector<ItemId> items;
          items.reserve(count);
          a.data = std::move(items);
          f.fi = static_cast<uint32_t>(count);
        }
      }
      out_.items[f.item] = std::move(a);
      f.state = 2;
      carry = kNoItem;
    }
    auto& elements = std::get<Array>(out_.items[f.item]).data;
    if (auto* items = std::get_if<std::vector<ItemId>>(&elements)) {
      // A null element arrives as 0 and is stored, so positions are kept. Only the pass that has
      // just set up the array has kNoItem here, and it must not add an element.
      if (carry != kNoItem) items->push_back(carry);
      if (items->size() < f.fi) return Step{Step::Child, 0, Want::Value};
    }
    return Step{Step::Done, f.item};
  }

  Result<Step> enumeration(Frame& f, ItemId carry) {
    if (f.state++ == 0) return Step{Step::Child, 0, Want::Desc};
    const ItemId id = add(JEnum{});
    JEnum e;
    // Numbered after the class descriptor and before the constant, whose string may take the next
    // handle.
    e.handle = new_handle(id);
    e.class_link = carry;
    QRN_TRY(ItemId s, string_object());
    e.constant = out_.get<JString>(s)->text;
    out_.items[id] = std::move(e);
    return Step{Step::Done, id};
  }

  Result<Step> jclass(Frame& f, ItemId carry) {
    if (f.state++ == 0) return Step{Step::Child, 0, Want::Desc};
    const ItemId id = add(JClass{});
    // The class link is kept unresolved: it may be a reference, or 0 for null, which is accepted
    // here.
    out_.items[id] = JClass{new_handle(id), carry};
    return Step{Step::Done, id};
  }

  ByteSpan data_;
  size_t pos_ = 0;
  Stream out_;
  std::vector<ItemId> handles_;  // handle - kBaseHandle -> item, since the last reset
  std::vector<Frame> stack_;
  std::vector<ItemId> chains_;  // the class chains of the objects being read, innermost last
};

}  // namespace

// A parser serves one stream, since run moves the result out of it. An error returns no partial
// stream.
Result<Stream> parse(ByteSpan data) { return Parser(data).run(); }

}  // namespace quarrend::io::worldpainter::jser
