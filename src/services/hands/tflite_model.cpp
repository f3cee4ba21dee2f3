/*
 * Turns the bytes of a TFLite flatbuffer file into a TfliteModel. fromFile reads the whole file,
 * fromBytes takes ownership of the bytes, and parse walks the root Model table through FlatReader,
 * which checks every offset against the data size. Parsing keeps the operator codes, the buffer
 * ranges, and the tensors, inputs, outputs and operators of subgraph 0 only. Buffers are stored as
 * an offset and length into the owned bytes, so buffer, tensorData and the constant readers work
 * on views of that vector. readOptions decodes only the option tables listed in the options
 * namespace.
 */
#include "services/hands/tflite_model.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

// memcpy copies scalars in host byte order, so the build is refused on big-endian targets instead
// of misreading every offset.
static_assert(std::endian::native == std::endian::little,
              "TFLite files are little-endian; this reader copies scalars as they are");

namespace {

// Largest model file we agree to load; the hand models are a few megabytes.
constexpr std::size_t maxFileSize = 256u * 1024u * 1024u;

// Schema field ids (the position of a field in its table).
namespace field {
// Model
constexpr int modelVersion = 0;
constexpr int modelOperatorCodes = 1;
constexpr int modelSubgraphs = 2;
constexpr int modelBuffers = 4;
// OperatorCode
constexpr int codeDeprecatedBuiltin = 0;
constexpr int codeCustom = 1;
constexpr int codeVersion = 2;
constexpr int codeBuiltin = 3;
// SubGraph
constexpr int subgraphTensors = 0;
constexpr int subgraphInputs = 1;
constexpr int subgraphOutputs = 2;
constexpr int subgraphOperators = 3;
// Tensor
constexpr int tensorShape = 0;
constexpr int tensorType = 1;
constexpr int tensorBuffer = 2;
constexpr int tensorName = 3;
// Operator
constexpr int operatorOpcodeIndex = 0;
constexpr int operatorInputs = 1;
constexpr int operatorOutputs = 2;
constexpr int operatorOptionsType = 3;
constexpr int operatorOptions = 4;
// Buffer
constexpr int bufferData = 0;
constexpr int bufferOffset = 1;
constexpr int bufferSize = 2;
} // namespace field

// BuiltinOptions union members we read.
namespace options {
constexpr uint8_t conv2D = 1;
constexpr uint8_t depthwiseConv2D = 2;
constexpr uint8_t pool2D = 5;
constexpr uint8_t fullyConnected = 8;
constexpr uint8_t concatenation = 10;
constexpr uint8_t add = 11;
constexpr uint8_t resizeBilinear = 15;
constexpr uint8_t reshape = 17;
constexpr uint8_t mul = 21;
constexpr uint8_t reducer = 27;
constexpr uint8_t sub = 28;
} // namespace options

// A located table: pos is where the table starts and where its signed field-table offset sits,
// vtable is the field table's position, and vtableSize and tableSize are the two uint16 values at
// the start of that field table, which bound which fields exist and how far a field may reach from
// pos.
struct Table {
    std::size_t pos = 0;
    std::size_t vtable = 0;
    uint16_t vtableSize = 0;
    uint16_t tableSize = 0;
};

// A located vector: data is the position of element 0, just past the uint32 length, and count is
// that length.
struct Vector {
    std::size_t data = 0;
    std::size_t count = 0;
};

// Reads flatbuffer tables, vectors and strings, checking each position against
// the end of the data before it touches a byte.
class FlatReader {
public:
    // The reader only views the bytes it is given; in parse it lives inside the call, over the
    // model's own vector.
    explicit FlatReader(std::span<const uint8_t> bytes)
        : _bytes(bytes) {}

    template <typename T>
    T scalar(std::size_t pos, const std::string& what) const {
        // Comparing pos with the size first keeps size minus pos from wrapping around when pos
        // lies past the end.
        if (pos > _bytes.size() || sizeof(T) > _bytes.size() - pos) {
            throw TfliteError(what + " lies beyond the end of the data");
        }
        // memcpy rather than a pointer cast, so positions that are not aligned for T are read
        // without undefined behaviour.
        T value;
        std::memcpy(&value, _bytes.data() + pos, sizeof(T));
        return value;
    }

    // Follows the unsigned offset stored at `pos`.
    std::size_t follow(std::size_t pos, const std::string& what) const {
        // Offsets are relative to where they are stored: a uint32 of 12 at position 20 leads to
        // 32. Zero would point back at itself, so it is refused along with any target at or past
        // the end.
        const uint32_t offset = scalar<uint32_t>(pos, what);
        const std::size_t target = pos + offset;
        if (offset == 0 || target >= _bytes.size()) {
            throw TfliteError(what + " points outside the data");
        }
        return target;
    }

    Table table(std::size_t pos, const std::string& what) const {
        // The first four bytes of a table hold a signed distance back to its field table; a
        // negative distance places the field table after the table.
        const int32_t back = scalar<int32_t>(pos, what);
        const int64_t vtable = static_cast<int64_t>(pos) - back;
        if (vtable < 0 || static_cast<uint64_t>(vtable) >= _bytes.size()) {
            throw TfliteError(what + " has its field table outside the data");
        }
        Table t;
        t.pos = pos;
        t.vtable = static_cast<std::size_t>(vtable);
        // vtableSize must be even and at least 4 to cover the two header values; both sizes are
        // then checked to fit in the data, so later field reads start inside it.
        t.vtableSize = scalar<uint16_t>(t.vtable, what + " field table");
        t.tableSize = scalar<uint16_t>(t.vtable + 2, what + " field table");
        if (t.vtableSize < 4 || t.vtableSize % 2 != 0 || t.vtable + t.vtableSize > _bytes.size()) {
            throw TfliteError(what + " has a malformed field table");
        }
        if (t.tableSize < 4 || t.pos + t.tableSize > _bytes.size()) {
            throw TfliteError(what + " runs beyond the end of the data");
        }
        return t;
    }

    // Position of field `id` of `t`, or nothing when the table leaves it out.
    std::optional<std::size_t> field(const Table& t, int id, std::size_t width,
                                     const std::string& what) const {
        // Field entries follow the 4-byte header, two bytes each: field 3 sits at entry 10 and
        // exists only when vtableSize is at least 12. An entry beyond vtableSize, or one holding
        // 0, means the field was left at its default.
        const std::size_t entry = 4 + 2 * static_cast<std::size_t>(id);
        if (entry + 2 > t.vtableSize) {
            return std::nullopt;
        }
        const uint16_t offset = scalar<uint16_t>(t.vtable + entry, what);
        if (offset == 0) {
            return std::nullopt;
        }
        // An offset under 4 would overlap the table's own field-table offset, and one whose width
        // reaches past tableSize would read outside the table.
        if (offset < 4 || offset + width > t.tableSize) {
            throw TfliteError(what + " lies outside its table");
        }
        return t.pos + offset;
    }

    template <typename T>
    T fieldScalar(const Table& t, int id, T fallback, const std::string& what) const {
        const auto pos = field(t, id, sizeof(T), what);
        // An absent field yields the caller's fallback, which is how schema defaults are applied,
        // for example dilations of 1 in readOptions.
        return pos ? scalar<T>(*pos, what) : fallback;
    }

    std::optional<Table> fieldTable(const Table& t, int id, const std::string& what) const {
        const auto pos = field(t, id, 4, what);
        if (!pos) {
            return std::nullopt;
        }
        // Sub-tables and vectors are stored as a uint32 offset in the field, so both are followed
        // before reading.
        return table(follow(*pos, what), what);
    }

    std::optional<Vector> fieldVector(const Table& t, int id, std::size_t elementSize,
                                      const std::string& what) const {
        const auto pos = field(t, id, 4, what);
        if (!pos) {
            return std::nullopt;
        }
        const std::size_t start = follow(*pos, what);
        Vector v;
        // The length is a uint32 at the followed position; element 0 starts 4 bytes after it.
        v.count = scalar<uint32_t>(start, what + " length");
        v.data = start + 4;
        // Dividing the remaining bytes by elementSize instead of multiplying count avoids
        // overflow: 10 bytes left with 4-byte elements allow at most 2 entries.
        if (v.data > _bytes.size() || v.count > (_bytes.size() - v.data) / elementSize) {
            throw TfliteError(what + " (" + std::to_string(v.count) +
                              " entries) runs beyond the end of the data");
        }
        return v;
    }

    std::string fieldString(const Table& t, int id, const std::string& what) const {
        const auto v = fieldVector(t, id, 1, what);
        if (!v) {
            // A missing string field reads as an empty string, not as an error.
            return {};
        }
        return std::string(reinterpret_cast<const char*>(_bytes.data() + v->data), v->count);
    }

    std::vector<int32_t> fieldInts(const Table& t, int id, const std::string& what) const {
        const auto v = fieldVector(t, id, 4, what);
        std::vector<int32_t> values;
        if (v) {
            values.reserve(v->count);
            for (std::size_t i = 0; i < v->count; ++i) {
                // Each element still goes through scalar, so every value read is bounds-checked.
                values.push_back(scalar<int32_t>(v->data + 4 * i, what));
            }
        }
        return values;
    }

    Table element(const Vector& v, std::size_t index, const std::string& what) const {
        // A vector of tables holds one uint32 offset per element, 4 bytes apart, each relative to
        // its own slot; callers keep index below v.count.
        return table(follow(v.data + 4 * index, what), what);
    }

private:
    std::span<const uint8_t> _bytes;
};

TfliteActivation activationFrom(int8_t value, const std::string& what) {
    // Only values from 0 up to the value of SignBit are accepted; anything else, negatives
    // included, throws.
    if (value < 0 || value > static_cast<int8_t>(TfliteActivation::SignBit)) {
        throw TfliteError(what + " has an unknown activation " + std::to_string(value));
    }
    return static_cast<TfliteActivation>(value);
}

TflitePadding paddingFrom(int8_t value, const std::string& what) {
    // Only 0 and 1 are accepted before casting to TflitePadding.
    if (value != 0 && value != 1) {
        throw TfliteError(what + " has an unknown padding " + std::to_string(value));
    }
    return static_cast<TflitePadding>(value);
}

TfliteOptions readOptions(const FlatReader& r, uint8_t type, const Table& t,
                          const std::string& what) {
    // Fields a given option type does not read keep the defaults of TfliteOptions.
    TfliteOptions o;
    // Each case reads fields by their position in that option table, and positions differ between
    // types: depthwise puts depthMultiplier at 3 and activation at 4, while pool2D puts the filter
    // sizes at 3 and 4. Strides fall back to 0 when absent, dilations to 1.
    switch (type) {
    case options::conv2D:
        o.padding = paddingFrom(r.fieldScalar<int8_t>(t, 0, 0, what), what);
        o.strideW = r.fieldScalar<int32_t>(t, 1, 0, what);
        o.strideH = r.fieldScalar<int32_t>(t, 2, 0, what);
        o.activation = activationFrom(r.fieldScalar<int8_t>(t, 3, 0, what), what);
        o.dilationW = r.fieldScalar<int32_t>(t, 4, 1, what);
        o.dilationH = r.fieldScalar<int32_t>(t, 5, 1, what);
        break;
    case options::depthwiseConv2D:
        o.padding = paddingFrom(r.fieldScalar<int8_t>(t, 0, 0, what), what);
        o.strideW = r.fieldScalar<int32_t>(t, 1, 0, what);
        o.strideH = r.fieldScalar<int32_t>(t, 2, 0, what);
        o.depthMultiplier = r.fieldScalar<int32_t>(t, 3, 0, what);
        o.activation = activationFrom(r.fieldScalar<int8_t>(t, 4, 0, what), what);
        o.dilationW = r.fieldScalar<int32_t>(t, 5, 1, what);
        o.dilationH = r.fieldScalar<int32_t>(t, 6, 1, what);
        break;
    case options::pool2D:
        o.padding = paddingFrom(r.fieldScalar<int8_t>(t, 0, 0, what), what);
        o.strideW = r.fieldScalar<int32_t>(t, 1, 0, what);
        o.strideH = r.fieldScalar<int32_t>(t, 2, 0, what);
        o.filterW = r.fieldScalar<int32_t>(t, 3, 0, what);
        o.filterH = r.fieldScalar<int32_t>(t, 4, 0, what);
        o.activation = activationFrom(r.fieldScalar<int8_t>(t, 5, 0, what), what);
        break;
    case options::fullyConnected:
        o.activation = activationFrom(r.fieldScalar<int8_t>(t, 0, 0, what), what);
        o.weightsFormat = r.fieldScalar<int8_t>(t, 1, 0, what);
        o.keepNumDims = r.fieldScalar<uint8_t>(t, 2, 0, what) != 0;
        break;
    case options::concatenation:
        o.axis = r.fieldScalar<int32_t>(t, 0, 0, what);
        o.activation = activationFrom(r.fieldScalar<int8_t>(t, 1, 0, what), what);
        break;
    case options::add:
    case options::mul:
    case options::sub:
        o.activation = activationFrom(r.fieldScalar<int8_t>(t, 0, 0, what), what);
        break;
    case options::resizeBilinear:
        // Fields 0 and 1 of this table are not read; only the two corner flags are kept.
        o.alignCorners = r.fieldScalar<uint8_t>(t, 2, 0, what) != 0;
        o.halfPixelCenters = r.fieldScalar<uint8_t>(t, 3, 0, what) != 0;
        break;
    case options::reshape:
        // hasNewShape tells an absent new_shape field from a present but empty one, which
        // fieldInts alone would both return as an empty vector.
        if (r.field(t, 0, 4, what)) {
            o.hasNewShape = true;
            o.newShape = r.fieldInts(t, 0, what + " new_shape");
        }
        break;
    case options::reducer:
        o.keepDims = r.fieldScalar<uint8_t>(t, 0, 0, what) != 0;
        break;
    // Any other option type leaves every option at its default; the operator still keeps its
    // optionsType.
    default:
        break;
    }
    return o;
}

} // namespace

TfliteModel TfliteModel::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // errno from the failed open supplies the reason in the message.
    if (!in) {
        throw TfliteError("cannot open model file " + path + ": " + std::strerror(errno));
    }
    // The size comes from seeking to the end; a negative tellg means the stream could not report a
    // position.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        throw TfliteError("cannot read model file " + path);
    }
    // The size cap is checked before allocating, so an oversized file never gets a buffer.
    if (static_cast<uint64_t>(size) > maxFileSize) {
        throw TfliteError("model file " + path + " is too large (" + std::to_string(size) +
                          " bytes)");
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0, std::ios::beg);
    // An empty file skips the read and reaches parse with zero bytes, which rejects it as shorter
    // than 8 bytes.
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        throw TfliteError("cannot read model file " + path);
    }
    return fromBytes(std::move(bytes), path);
}

// Taking bytes by value lets callers move their buffer in; parse then reads the vector where the
// model holds it, which the recorded buffer ranges index into.
TfliteModel TfliteModel::fromBytes(std::vector<uint8_t> bytes, const std::string& origin) {
    TfliteModel model;
    model._bytes = std::move(bytes);
    model._origin = origin;
    model.parse();
    return model;
}

void TfliteModel::fail(const std::string& what) const {
    throw TfliteError(_origin + ": " + what);
}

void TfliteModel::parse() {
    // The first 8 bytes hold the uint32 root offset and, at bytes 4 to 7, the four-character file
    // identifier.
    if (_bytes.size() < 8) {
        fail("not a TFLite model (" + std::to_string(_bytes.size()) + " bytes)");
    }
    if (std::memcmp(_bytes.data() + 4, "TFL3", 4) != 0) {
        fail("not a TFLite model (no TFL3 identifier)");
    }
    // Reader errors carry only a description; the catch adds the origin through fail, giving
    // messages of the form path: truncated or malformed: tensor 3 shape ...
    try {
        const FlatReader r(_bytes);
        const Table model = r.table(r.follow(0, "root table"), "model");
        // The version is recorded as read, 0 when absent, and not compared with anything here.
        _version = r.fieldScalar<uint32_t>(model, field::modelVersion, 0, "model version");

        // Operator codes.
        struct Code {
            int32_t builtin = 0;
            std::string custom;
            int32_t version = 1;
        };
        std::vector<Code> codes;
        if (const auto v = r.fieldVector(model, field::modelOperatorCodes, 4, "operator codes")) {
            for (std::size_t i = 0; i < v->count; ++i) {
                const std::string what = "operator code " + std::to_string(i);
                const Table t = r.element(*v, i, what);
                Code c;
                const int8_t deprecated =
                    r.fieldScalar<int8_t>(t, field::codeDeprecatedBuiltin, 0, what);
                const int32_t builtin = r.fieldScalar<int32_t>(t, field::codeBuiltin, 0, what);
                // Some files fill only the int8 deprecated field, others also the int32 field; max
                // keeps the larger, so deprecated 3 with builtin 0 gives 3, and deprecated 127
                // with builtin 150 gives 150.
                c.builtin = std::max<int32_t>(deprecated, builtin);
                c.custom = r.fieldString(t, field::codeCustom, what + " custom code");
                c.version = r.fieldScalar<int32_t>(t, field::codeVersion, 1, what);
                codes.push_back(std::move(c));
            }
        }

        // Buffers.
        if (const auto v = r.fieldVector(model, field::modelBuffers, 4, "buffers")) {
            _buffers.reserve(v->count);
            for (std::size_t i = 0; i < v->count; ++i) {
                const std::string what = "buffer " + std::to_string(i);
                const Table t = r.element(*v, i, what);
                BufferRange range;
                // Inline data: the range points at the vector's bytes inside the flatbuffer.
                if (const auto data = r.fieldVector(t, field::bufferData, 1, what + " data")) {
                    range.offset = data->data;
                    range.size = data->count;
                }
                const auto offset = r.fieldScalar<uint64_t>(t, field::bufferOffset, 0, what);
                const auto size = r.fieldScalar<uint64_t>(t, field::bufferSize, 0, what);
                // An offset above 1 replaces the inline range with one measured from the start of
                // the file; offsets 0 and 1 leave the inline range, or an empty one, in place.
                if (offset > 1) {
                    // Data stored after the flatbuffer, addressed from the file start.
                    if (offset > _bytes.size() || size > _bytes.size() - offset) {
                        throw TfliteError(what + " points outside the data");
                    }
                    range.offset = static_cast<std::size_t>(offset);
                    range.size = static_cast<std::size_t>(size);
                }
                _buffers.push_back(range);
            }
        }

        // Subgraph 0.
        const auto subgraphs = r.fieldVector(model, field::modelSubgraphs, 4, "subgraphs");
        // Only subgraph 0 is read, and a model without any subgraph is rejected.
        if (!subgraphs || subgraphs->count == 0) {
            throw TfliteError("the model has no subgraph");
        }
        const Table graph = r.element(*subgraphs, 0, "subgraph 0");

        if (const auto v = r.fieldVector(graph, field::subgraphTensors, 4, "tensors")) {
            _tensors.reserve(v->count);
            for (std::size_t i = 0; i < v->count; ++i) {
                const std::string what = "tensor " + std::to_string(i);
                const Table t = r.element(*v, i, what);
                TfliteTensor tensor;
                tensor.shape = r.fieldInts(t, field::tensorShape, what + " shape");
                // The type byte is cast as it is; constantFloats and constantInts compare it with
                // the types they read.
                tensor.type = static_cast<TfliteType>(
                    r.fieldScalar<int8_t>(t, field::tensorType, 0, what + " type"));
                tensor.buffer = r.fieldScalar<uint32_t>(t, field::tensorBuffer, 0, what);
                tensor.name = r.fieldString(t, field::tensorName, what + " name");
                // Buffer 0 is accepted even when the model lists no buffers, because buffer()
                // returns an empty span for any index it lacks.
                if (tensor.buffer >= _buffers.size() && tensor.buffer != 0) {
                    throw TfliteError(what + " refers to buffer " + std::to_string(tensor.buffer) +
                                      " of " + std::to_string(_buffers.size()));
                }
                // Dimensions stay int32 but must be non-negative, which elementCount relies on
                // when it casts them to size_t.
                for (const int32_t d : tensor.shape) {
                    if (d < 0) {
                        throw TfliteError(what + " has a negative dimension");
                    }
                }
                _tensors.push_back(std::move(tensor));
            }
        }
        // Operator inputs may be -1 to mark an unused optional slot; subgraph inputs and outputs
        // and operator outputs must all name existing tensors.
        const auto checkTensorList = [this](const std::vector<int32_t>& list,
                                            const std::string& what, bool optionalAllowed) {
            for (const int32_t index : list) {
                const bool skipped = optionalAllowed && index == -1;
                if (!skipped && (index < 0 || static_cast<std::size_t>(index) >= _tensors.size())) {
                    throw TfliteError(what + " refers to tensor " + std::to_string(index) + " of " +
                                      std::to_string(_tensors.size()));
                }
            }
        };
        _inputs = r.fieldInts(graph, field::subgraphInputs, "subgraph inputs");
        _outputs = r.fieldInts(graph, field::subgraphOutputs, "subgraph outputs");
        checkTensorList(_inputs, "subgraph inputs", false);
        checkTensorList(_outputs, "subgraph outputs", false);

        if (const auto v = r.fieldVector(graph, field::subgraphOperators, 4, "operators")) {
            _operators.reserve(v->count);
            for (std::size_t i = 0; i < v->count; ++i) {
                const std::string what = "operator " + std::to_string(i);
                const Table t = r.element(*v, i, what);
                TfliteOperator op;
                const auto codeIndex =
                    r.fieldScalar<uint32_t>(t, field::operatorOpcodeIndex, 0, what);
                // The operator takes its builtin code, custom code and version from the operator
                // code list, which is read first for this reason.
                if (codeIndex >= codes.size()) {
                    throw TfliteError(what + " refers to operator code " +
                                      std::to_string(codeIndex) + " of " +
                                      std::to_string(codes.size()));
                }
                op.builtinCode = codes[codeIndex].builtin;
                op.customCode = codes[codeIndex].custom;
                op.version = codes[codeIndex].version;
                op.inputs = r.fieldInts(t, field::operatorInputs, what + " inputs");
                op.outputs = r.fieldInts(t, field::operatorOutputs, what + " outputs");
                checkTensorList(op.inputs, what + " inputs", true);
                checkTensorList(op.outputs, what + " outputs", false);
                op.optionsType = r.fieldScalar<uint8_t>(t, field::operatorOptionsType, 0, what);
                // optionsType 0 means no options; a type without an options table leaves
                // op.options at its defaults.
                if (op.optionsType != 0) {
                    if (const auto o = r.fieldTable(t, field::operatorOptions, what + " options")) {
                        op.options = readOptions(r, op.optionsType, *o, what + " options");
                    }
                }
                _operators.push_back(std::move(op));
            }
        }
    } catch (const TfliteError& e) {
        fail(std::string("truncated or malformed: ") + e.what());
    }
}

// An index past the buffer list, such as buffer 0 in a model without buffers, gives an empty span.
std::span<const uint8_t> TfliteModel::buffer(uint32_t index) const {
    if (index >= _buffers.size()) {
        return {};
    }
    const BufferRange& range = _buffers[index];
    // The span views the model's own bytes, not a copy; every range was bounds-checked during
    // parse.
    return std::span<const uint8_t>(_bytes).subspan(range.offset, range.size);
}

const TfliteTensor& TfliteModel::tensor(int32_t index) const {
    // Unlike buffer, a bad tensor index throws, with the origin in the message.
    if (index < 0 || static_cast<std::size_t>(index) >= _tensors.size()) {
        fail("no tensor " + std::to_string(index));
    }
    return _tensors[static_cast<std::size_t>(index)];
}

std::span<const uint8_t> TfliteModel::tensorData(int32_t index) const {
    return buffer(tensor(index).buffer);
}

std::size_t TfliteModel::elementCount(int32_t index) const {
    const TfliteTensor& t = tensor(index);
    // An empty shape counts as one element, a scalar. Each step checks the running product against
    // the uint32 maximum before multiplying: [1,192,192,3] gives 110592. A zero dimension skips
    // the check and makes the count 0.
    std::size_t count = 1;
    for (const int32_t d : t.shape) {
        const auto dim = static_cast<std::size_t>(d);
        if (dim != 0 && count > std::numeric_limits<uint32_t>::max() / dim) {
            fail("tensor " + t.name + " is too large");
        }
        count *= dim;
    }
    return count;
}

std::vector<float> TfliteModel::constantFloats(int32_t index) const {
    const TfliteTensor& t = tensor(index);
    const std::span<const uint8_t> data = tensorData(index);
    const std::size_t count = elementCount(index);
    std::vector<float> values(count);
    // The data must match the shape exactly: a float32 tensor of shape [2,3] needs 24 bytes and an
    // fp16 one 12; anything else, including a tensor with no data, fails.
    if (t.type == TfliteType::Float32 && data.size() == count * 4) {
        std::memcpy(values.data(), data.data(), data.size());
    } else if (t.type == TfliteType::Float16 && data.size() == count * 2) {
        for (std::size_t i = 0; i < count; ++i) {
            uint16_t half;
            // Each half is copied out with memcpy because the buffer may not be aligned for
            // uint16, then widened by halfToFloat.
            std::memcpy(&half, data.data() + 2 * i, 2);
            values[i] = halfToFloat(half);
        }
    } else {
        fail("tensor " + t.name + " is not a constant float tensor of its shape (" +
             std::to_string(data.size()) + " bytes for " + std::to_string(count) + " values)");
    }
    return values;
}

std::vector<int32_t> TfliteModel::constantInts(int32_t index) const {
    const TfliteTensor& t = tensor(index);
    const std::span<const uint8_t> data = tensorData(index);
    const std::size_t count = elementCount(index);
    std::vector<int32_t> values(count);
    if (t.type == TfliteType::Int32 && data.size() == count * 4) {
        std::memcpy(values.data(), data.data(), data.size());
    } else if (t.type == TfliteType::Int64 && data.size() == count * 8) {
        for (std::size_t i = 0; i < count; ++i) {
            int64_t v;
            std::memcpy(&v, data.data() + 8 * i, 8);
            // Int64 values are narrowed only when they fit in int32; a single value out of range
            // fails the whole read.
            if (v < std::numeric_limits<int32_t>::min() ||
                v > std::numeric_limits<int32_t>::max()) {
                fail("tensor " + t.name + " holds a value out of range");
            }
            values[i] = static_cast<int32_t>(v);
        }
    } else {
        fail("tensor " + t.name + " is not a constant integer tensor of its shape");
    }
    return values;
}

float TfliteModel::halfToFloat(uint16_t half) {
    // A half has a sign bit at 15, five exponent bits and ten mantissa bits; the sign moves to bit
    // 31 and the mantissa is shifted up 13 to fill the float's 23 bits.
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1fu;
    uint32_t mantissa = half & 0x3ffu;
    uint32_t bits;
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | (mantissa << 13); // infinity or NaN
    } else if (exponent != 0) {
        // Normal values rebias the exponent from the half bias of 15 to the float bias of 127 by
        // adding 112: 0x3C00 has exponent 15 and mantissa 0, giving exponent 127, which is 1.0f.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign; // signed zero
    } else {
        // Subnormal half: normalise it.
        uint32_t e = 113;
        // A subnormal half is shifted until the implicit bit 0x400 appears, lowering the exponent
        // once per shift: 0x0001 shifts ten times to e = 103, which gives 2^-24, the smallest half
        // subnormal.
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3ffu) << 13);
    }
    return std::bit_cast<float>(bits);
}

// Names the builtin codes listed in the switch; any other code, including values outside TfliteOp,
// comes back as BUILTIN_ followed by the number.
std::string TfliteModel::opName(int32_t code) {
    switch (static_cast<TfliteOp>(code)) {
    case TfliteOp::Add:
        return "ADD";
    case TfliteOp::AveragePool2D:
        return "AVERAGE_POOL_2D";
    case TfliteOp::Concatenation:
        return "CONCATENATION";
    case TfliteOp::Conv2D:
        return "CONV_2D";
    case TfliteOp::DepthwiseConv2D:
        return "DEPTHWISE_CONV_2D";
    case TfliteOp::Dequantize:
        return "DEQUANTIZE";
    case TfliteOp::FullyConnected:
        return "FULLY_CONNECTED";
    case TfliteOp::Logistic:
        return "LOGISTIC";
    case TfliteOp::MaxPool2D:
        return "MAX_POOL_2D";
    case TfliteOp::Mul:
        return "MUL";
    case TfliteOp::Relu:
        return "RELU";
    case TfliteOp::Relu6:
        return "RELU6";
    case TfliteOp::Reshape:
        return "RESHAPE";
    case TfliteOp::ResizeBilinear:
        return "RESIZE_BILINEAR";
    case TfliteOp::Softmax:
        return "SOFTMAX";
    case TfliteOp::Tanh:
        return "TANH";
    case TfliteOp::Custom:
        return "CUSTOM";
    case TfliteOp::Pad:
        return "PAD";
    case TfliteOp::Transpose:
        return "TRANSPOSE";
    case TfliteOp::Mean:
        return "MEAN";
    case TfliteOp::Sub:
        return "SUB";
    case TfliteOp::Prelu:
        return "PRELU";
    }
    return "BUILTIN_" + std::to_string(code);
}
