#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A model file that cannot be used: missing, truncated, malformed, or asking for
// something the importer does not do.
class TfliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builtin operator codes of the TFLite schema (the ones the hand models use,
// plus a few neighbours so messages can name them).
enum class TfliteOp : int32_t {
    Add = 0,
    AveragePool2D = 1,
    Concatenation = 2,
    Conv2D = 3,
    DepthwiseConv2D = 4,
    Dequantize = 6,
    FullyConnected = 9,
    Logistic = 14,
    MaxPool2D = 17,
    Mul = 18,
    Relu = 19,
    Relu6 = 21,
    Reshape = 22,
    ResizeBilinear = 23,
    Softmax = 25,
    Tanh = 28,
    Custom = 32,
    Pad = 34,
    Transpose = 39,
    Mean = 40,
    Sub = 41,
    Prelu = 54,
};

enum class TfliteType : int8_t {
    Float32 = 0,
    Float16 = 1,
    Int32 = 2,
    UInt8 = 3,
    Int64 = 4,
    Int8 = 9,
};

enum class TflitePadding : int8_t { Same = 0, Valid = 1 };

enum class TfliteActivation : int8_t {
    None = 0,
    Relu = 1,
    ReluN1To1 = 2,
    Relu6 = 3,
    Tanh = 4,
    SignBit = 5,
};

struct TfliteTensor {
    std::vector<int32_t> shape;
    TfliteType type = TfliteType::Float32;
    uint32_t buffer = 0;
    std::string name;
};

// The builtin options of one operator, with the schema's defaults for fields the
// file leaves out. Only the fields of the operator's own options table are read.
struct TfliteOptions {
    // CONV_2D, DEPTHWISE_CONV_2D, MAX_POOL_2D / AVERAGE_POOL_2D
    TflitePadding padding = TflitePadding::Same;
    int32_t strideW = 0;
    int32_t strideH = 0;
    int32_t dilationW = 1;
    int32_t dilationH = 1;
    int32_t depthMultiplier = 0;
    int32_t filterW = 0;
    int32_t filterH = 0;
    // every operator with a fused activation
    TfliteActivation activation = TfliteActivation::None;
    // RESIZE_BILINEAR
    bool alignCorners = false;
    bool halfPixelCenters = false;
    // RESHAPE
    bool hasNewShape = false;
    std::vector<int32_t> newShape;
    // CONCATENATION
    int32_t axis = 0;
    // MEAN and other reducers
    bool keepDims = false;
    // FULLY_CONNECTED
    int8_t weightsFormat = 0;
    bool keepNumDims = false;
};

struct TfliteOperator {
    // The effective builtin code: the larger of the schema's deprecated 8-bit
    // field and its 32-bit successor.
    int32_t builtinCode = 0;
    std::string customCode;
    int32_t version = 1;
    // -1 marks an optional input that is left out.
    std::vector<int32_t> inputs;
    std::vector<int32_t> outputs;
    uint8_t optionsType = 0;
    TfliteOptions options;

    TfliteOp op() const { return static_cast<TfliteOp>(builtinCode); }
};

// Subgraph 0 of a TFLite flatbuffer, read without a flatbuffers library. Every
// offset and length is checked against the file; anything that does not fit
// throws TfliteError.
class TfliteModel {
public:
    static TfliteModel fromFile(const std::string& path);
    // `origin` names the data in error messages.
    static TfliteModel fromBytes(std::vector<uint8_t> bytes,
                                 const std::string& origin = "TFLite model");

    uint32_t version() const { return _version; }
    const std::vector<TfliteTensor>& tensors() const { return _tensors; }
    const std::vector<TfliteOperator>& operators() const { return _operators; }
    const std::vector<int32_t>& inputs() const { return _inputs; }
    const std::vector<int32_t>& outputs() const { return _outputs; }
    std::size_t bufferCount() const { return _buffers.size(); }

    // The raw bytes of buffer `index` (empty when it holds none).
    std::span<const uint8_t> buffer(uint32_t index) const;
    // The constant data of a tensor (empty for a tensor computed at run time).
    std::span<const uint8_t> tensorData(int32_t tensor) const;
    bool isConstant(int32_t tensor) const { return !tensorData(tensor).empty(); }
    const TfliteTensor& tensor(int32_t index) const;
    // Number of elements of a tensor's shape; throws for negative dimensions.
    std::size_t elementCount(int32_t tensor) const;

    // A constant FLOAT32 or FLOAT16 tensor as floats; its size must match its shape.
    std::vector<float> constantFloats(int32_t tensor) const;
    // A constant INT32 (or INT64 within int32 range) tensor.
    std::vector<int32_t> constantInts(int32_t tensor) const;

    // "CONV_2D" and the like, or "BUILTIN_<n>".
    static std::string opName(int32_t builtinCode);

    static float halfToFloat(uint16_t half);

private:
    struct BufferRange {
        std::size_t offset = 0;
        std::size_t size = 0;
    };

    std::vector<uint8_t> _bytes;
    std::string _origin;
    uint32_t _version = 0;
    std::vector<BufferRange> _buffers;
    std::vector<TfliteTensor> _tensors;
    std::vector<TfliteOperator> _operators;
    std::vector<int32_t> _inputs;
    std::vector<int32_t> _outputs;

    void parse();
    [[noreturn]] void fail(const std::string& what) const;
};
