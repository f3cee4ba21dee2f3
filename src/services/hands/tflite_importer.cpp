/*
 * Turns a parsed TFLite float model into an OpenCV dnn network, one operator at a time in model
 * order. _produced records which layer output holds each tensor, so each operator connects to
 * layers built before it. Constant FLOAT16 tensors decoded to floats go to _dequantized and serve
 * later operators as weights. Data move from TFLite's NHWC to the network's NCHW: weights are
 * reordered, axes are remapped, and reshape and fully connected inputs pass through permutes.
 * Depthwise convolutions that fit run in a custom layer registered once, with AVX2/FMA or 128-bit
 * SIMD row filters. Anything unsupported or inconsistent fails with a TfliteError that names the
 * model's origin.
 */
#include "services/hands/tflite_importer.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// Only GCC-compatible x86-64 builds get the AVX2 code. Its functions carry target attributes and
// run only after WideFilter::available() has checked the processor at run time.
#define KITEWAVE_DEPTHWISE_AVX2 1
#endif

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>

namespace {

using cv::dnn::DictValue;
using cv::dnn::LayerParams;

// Wraps a vector as an int-array parameter, the form the Padding, Permute and Reshape layers take.
DictValue intArray(const std::vector<int>& values) {
    return DictValue::arrayInt(values.data(), static_cast<int>(values.size()));
}

// TFLite SAME/VALID padding along one axis: where it starts and ends.
struct AxisPadding {
    int begin = 0;
    int end = 0;
    int output = 0;
};

// Worked numbers for SAME: input 8, kernel 5, stride 2, dilation 1 gives span 5, output 4 and
// total 3*2+5-8 = 3, so begin 1 and end 2. An odd total puts the extra cell at the end. VALID pads
// nothing: input 8, kernel 3, stride 2 gives (8-3)/2+1 = 3 outputs. A dilation of 2 widens a
// 3-wide kernel to span 5.
AxisPadding axisPadding(TflitePadding padding, int input, int kernel, int stride, int dilation) {
    const int span = (kernel - 1) * dilation + 1;
    AxisPadding p;
    if (padding == TflitePadding::Same) {
        p.output = (input + stride - 1) / stride;
        const int total = std::max(0, (p.output - 1) * stride + span - input);
        p.begin = total / 2;
        p.end = total - p.begin;
    } else {
        p.output = (input - span) / stride + 1;
    }
    return p;
}

// Position of NHWC axis `axis` in NCHW.
int nchwAxis(int axis) {
    // NHWC axes 0..3 (N, H, W, C) land at NCHW positions 0, 2, 3 and 1. Only 0..3 are valid
    // indices.
    static constexpr int map[4] = {0, 2, 3, 1};
    return map[axis];
}

#ifdef KITEWAVE_DEPTHWISE_AVX2
// The row filter with eight outputs per vector and fused multiply-adds, for
// processors that have AVX2 and FMA: the build targets plain x86-64, whose
// four-wide vectors without FMA leave the depthwise layers at about 40 % of the
// models' time.
struct WideFilter {
    // Copied from the layer for each row. Kernel and stride pick the variant in row() and drive
    // the generic one, and low and high clamp every output.
    int kernelH;
    int kernelW;
    int strideW;
    float low;
    float high;

    // The processor check runs once, at the first call, and the result is cached in the static.
    static bool available() {
        static const bool has =
            cv::checkHardwareSupport(CV_CPU_AVX2) && cv::checkHardwareSupport(CV_CPU_FMA3);
        return has;
    }

    // The inputs of eight neighbouring outputs: every step-th value (1 or 2)
    // from `at`.
    __attribute__((target("avx2,fma"))) static __m256 inputsAt(const float* at, int step) {
        // With step 1 the eight inputs are consecutive. Any other step takes the even-indexed
        // values among the 16 floats starting at `at`, so 16 floats are read.
        if (step == 1) {
            return _mm256_loadu_ps(at);
        }
        // Evens of 16 values: per 128-bit half (0 2 8 10 | 4 6 12 14), then the
        // middle 64-bit quarters swapped.
        const __m256 pairs = _mm256_shuffle_ps(_mm256_loadu_ps(at), _mm256_loadu_ps(at + 8),
                                               _MM_SHUFFLE(2, 0, 2, 0));
        return _mm256_castpd_ps(
            _mm256_permute4x64_pd(_mm256_castps_pd(pairs), _MM_SHUFFLE(3, 1, 2, 0)));
    }

    // Outputs x .. x + 8 * vectors - 1 of a row (vectors: 1 or 2). A square
    // kernel of side K with stride S is unrolled; K = 0 reads both from the
    // filter.
    template <int K, int S, int vectors>
    __attribute__((target("avx2,fma"))) void block(float* row, const float* top, int stride,
                                                   const float* weights, float bias, int x) const {
        static_assert(vectors == 1 || vectors == 2);
        // Compile-time kernel and stride let the compiler unroll both loops for the common shapes.
        const int kh = K > 0 ? K : kernelH;
        const int kw = K > 0 ? K : kernelW;
        const int step = K > 0 ? S : strideW;
        __m256 first = _mm256_set1_ps(bias);
        __m256 second = first;
        // The second vector's eight outputs start eight outputs later, which is 8 * step inputs
        // further along the line.
        const int next = 8 * step;
        for (int ky = 0; ky < kh; ++ky) {
            // Start of kernel row ky in the padded plane, at the input column under output x.
            const float* line = top + static_cast<std::ptrdiff_t>(ky) * stride + x * step;
            for (int kx = 0; kx < kw; ++kx) {
                const __m256 w = _mm256_broadcast_ss(weights + ky * kw + kx);
                first = _mm256_fmadd_ps(inputsAt(line + kx, step), w, first);
                if constexpr (vectors == 2) {
                    second = _mm256_fmadd_ps(inputsAt(line + kx + next, step), w, second);
                }
            }
        }
        // Clamping is max then min. When no activation was fused the bounds are infinite, so
        // values pass unchanged.
        const __m256 lowest = _mm256_set1_ps(low);
        const __m256 highest = _mm256_set1_ps(high);
        _mm256_storeu_ps(row + x, _mm256_min_ps(_mm256_max_ps(first, lowest), highest));
        if constexpr (vectors == 2) {
            _mm256_storeu_ps(row + x + 8, _mm256_min_ps(_mm256_max_ps(second, lowest), highest));
        }
    }

    // A row of at least 8 outputs, in blocks of 16 then 8; the last block
    // overlaps the one before it rather than leaving a tail.
    template <int K, int S>
    __attribute__((target("avx2,fma"))) void rowOf(float* out, const float* top, int stride,
                                                   const float* weights, float bias,
                                                   int width) const {
        int x = 0;
        // Width 20: one 16-block covers 0..15. Then x = 16 becomes min(16, 12) = 12, and the
        // 8-block covers 12..19, rewriting 12..15 with the same values. A width below 8 would give
        // a negative start, which the caller's width check rules out.
        for (; x + 16 <= width; x += 16) {
            block<K, S, 2>(out, top, stride, weights, bias, x);
        }
        for (; x < width; x += 8) {
            block<K, S, 1>(out, top, stride, weights, bias, std::min(x, width - 8));
        }
    }

    // The hand models' kernels (3x3 and 5x5, strides 1 and 2) unrolled.
    void row(float* out, const float* top, int stride, const float* weights, float bias,
             int width) const {
        // The key is 10 * side + stride, so a 5x5 kernel with stride 2 gives 52. Non-square
        // kernels give 0, and other square shapes (3x3 with stride 3 gives 33) fall to the generic
        // variant. The vertical stride needs no key, because the caller picks the rows.
        const int shape = kernelH == kernelW ? 10 * kernelH + strideW : 0;
        switch (shape) {
        case 31:
            return rowOf<3, 1>(out, top, stride, weights, bias, width);
        case 32:
            return rowOf<3, 2>(out, top, stride, weights, bias, width);
        case 51:
            return rowOf<5, 1>(out, top, stride, weights, bias, width);
        case 52:
            return rowOf<5, 2>(out, top, stride, weights, bias, width);
        default:
            return rowOf<0, 0>(out, top, stride, weights, bias, width);
        }
    }
};
#endif

// A depthwise convolution with one filter per channel, its own (possibly
// uneven) padding and a clamping activation. OpenCV 4.6 runs depthwise kernels
// other than 3x3 through its general im2row and matrix product path, several
// times slower than this direct loop; the hand models are full of 5x5 ones.
// blobs: the filters (C x 1 x KH x KW) and the bias (1 x C).
class DepthwiseConvolution : public cv::dnn::Layer {
public:
    // Registered under this name by registerLayers and used as the layer type by addConvolution.
    static constexpr const char* typeName = "KitewaveDepthwiseConvolution";

    // Without clamp_low or clamp_high that bound is infinite, so a convolution with no activation
    // is not clamped on that side.
    explicit DepthwiseConvolution(const LayerParams& params)
        : Layer(params)
        , _kernelH(params.get<int>("kernel_h"))
        , _kernelW(params.get<int>("kernel_w"))
        , _strideH(params.get<int>("stride_h"))
        , _strideW(params.get<int>("stride_w"))
        , _padTop(params.get<int>("pad_t"))
        , _padBottom(params.get<int>("pad_b"))
        , _padLeft(params.get<int>("pad_l"))
        , _padRight(params.get<int>("pad_r"))
        , _low(params.get<float>("clamp_low", -std::numeric_limits<float>::infinity()))
        , _high(params.get<float>("clamp_high", std::numeric_limits<float>::infinity())) {}

    // Factory handed to LayerFactory, which calls it for each layer of this type added to a
    // network.
    static cv::Ptr<cv::dnn::Layer> create(LayerParams& params) {
        return cv::makePtr<DepthwiseConvolution>(params);
    }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int /*requiredOutputs*/,
                         std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>& /*internals*/) const override {
        const cv::dnn::MatShape& in = inputs.at(0);
        // The input must be 4-D NCHW with as many channels as filters, one filter per channel. The
        // importer uses this layer only when output and input channels are equal.
        CV_Assert(in.size() == 4 && in[1] == blobs.at(0).size[0]);
        // Output size comes from the padded extent: input 8 with pads 1 and 2, kernel 5 and stride
        // 2 gives (8+3-5)/2+1 = 4, the same as the TFLite SAME output.
        outputs.assign(1, {in[0], in[1], (in[2] + _padTop + _padBottom - _kernelH) / _strideH + 1,
                           (in[3] + _padLeft + _padRight - _kernelW) / _strideW + 1});
        // false: the output is not computed in place of the input.
        return false;
    }

    void forward(cv::InputArrayOfArrays inputsArray, cv::OutputArrayOfArrays outputsArray,
                 cv::OutputArrayOfArrays /*internals*/) override {
        std::vector<cv::Mat> inputs;
        std::vector<cv::Mat> outputs;
        inputsArray.getMatVector(inputs);
        outputsArray.getMatVector(outputs);
        const cv::Mat& in = inputs.at(0);
        cv::Mat& out = outputs.at(0);
        // The pointer arithmetic below assumes dense float NCHW blobs.
        CV_Assert(in.type() == CV_32F && in.isContinuous() && out.isContinuous());
        const int channels = in.size[1];
        // Each batch-and-channel plane is independent, so planes are the unit of parallel work.
        const int planes = in.size[0] * channels;
        const int inH = in.size[2];
        const int inW = in.size[3];
        const int outH = out.size[2];
        const int outW = out.size[3];
        const int paddedH = inH + _padTop + _padBottom;
        const int paddedW = inW + _padLeft + _padRight;
        const float* filters = blobs[0].ptr<float>();
        // blobs[1] always exists, because the importer supplies zeros when the model has no bias.
        const float* bias = blobs[1].ptr<float>();
        const float* source = in.ptr<float>();
        float* target = out.ptr<float>();
        const int area = _kernelH * _kernelW;

        // Each chunk allocates one zeroed buffer. Only its interior is overwritten per plane, so
        // the padding border stays zero for every plane the chunk handles.
        cv::parallel_for_(cv::Range(0, planes), [&](const cv::Range& range) {
            // Slack after the last row for the vector loads of the stride-2 loop.
            std::vector<float> padded(static_cast<std::size_t>(paddedH) * paddedW + 16, 0.0f);
            for (int plane = range.start; plane < range.end; ++plane) {
                // Planes are laid out batch-major, so plane % channels picks the filter. With
                // batch 2 and 24 channels, plane 30 uses channel 6.
                const int channel = plane % channels;
                const float* from = source + static_cast<std::ptrdiff_t>(plane) * inH * inW;
                // Copies each input row into the interior, offset by the top and left padding.
                for (int y = 0; y < inH; ++y) {
                    std::copy_n(from + static_cast<std::ptrdiff_t>(y) * inW, inW,
                                padded.data() + static_cast<std::ptrdiff_t>(y + _padTop) * paddedW +
                                    _padLeft);
                }
                const float* weights = filters + static_cast<std::ptrdiff_t>(channel) * area;
                float* to = target + static_cast<std::ptrdiff_t>(plane) * outH * outW;
                for (int y = 0; y < outH; ++y) {
                    // Output row y starts at padded row y * strideH.
                    const float* top =
                        padded.data() + static_cast<std::ptrdiff_t>(y * _strideH) * paddedW;
                    filterRow(to + static_cast<std::ptrdiff_t>(y) * outW, top, paddedW, weights,
                              bias[channel], outW);
                }
            }
        });
    }

private:
    // One output row from the padded rows starting at `top`.
    void filterRow(float* row, const float* top, int stride, const float* weights, float bias,
                   int width) const {
#ifdef KITEWAVE_DEPTHWISE_AVX2
        // The AVX2 path needs at least eight outputs, because rowOf's last block starts at width -
        // 8.
        if (width >= 8 && WideFilter::available()) {
            WideFilter{_kernelH, _kernelW, _strideW, _low, _high}.row(row, top, stride, weights,
                                                                      bias, width);
            return;
        }
#endif
        int x = 0;
#if CV_SIMD128
        // Blocks of 8 outputs; the last block overlaps the one before it
        // rather than leaving a tail (it writes the same values again).
        if (width >= 8) {
            // Width 10: x = 0 covers 0..7. The next x is min(8, 2) = 2, which covers 2..9, and 2 +
            // 8 >= 10 ends the row.
            for (;; x += 8) {
                x = std::min(x, width - 8);
                filterBlock<2>(row, top, stride, weights, bias, x);
                if (x + 8 >= width) {
                    return;
                }
            }
        }
        // Widths 4 to 7 take two overlapping 4-blocks, so width 6 writes 0..3 and then 2..5.
        if (width >= 4) {
            filterBlock<1>(row, top, stride, weights, bias, 0);
            filterBlock<1>(row, top, stride, weights, bias, width - 4);
            return;
        }
#endif
        // Scalar path: widths below 4 here, or every width when 128-bit SIMD is unavailable.
        for (; x < width; ++x) {
            float sum = bias;
            for (int ky = 0; ky < _kernelH; ++ky) {
                const float* line = top + static_cast<std::ptrdiff_t>(ky) * stride + x * _strideW;
                for (int kx = 0; kx < _kernelW; ++kx) {
                    sum += weights[ky * _kernelW + kx] * line[kx];
                }
            }
            row[x] = std::min(std::max(sum, _low), _high);
        }
    }

#if CV_SIMD128
    // The inputs of four neighbouring outputs: every _strideW-th value from `at`.
    cv::v_float32x4 inputsAt(const float* at) const {
        // Stride 1 loads four consecutive inputs. Otherwise eight are read and deinterleaved and
        // the even ones are kept, which serves stride 2.
        if (_strideW == 1) {
            return cv::v_load(at);
        }
        cv::v_float32x4 even;
        cv::v_float32x4 odd;
        cv::v_load_deinterleave(at, even, odd);
        return even;
    }

    // Outputs x .. x + 4 * vectors - 1 of a row (vectors: 1 or 2).
    template <int vectors>
    void filterBlock(float* row, const float* top, int stride, const float* weights, float bias,
                     int x) const {
        static_assert(vectors == 1 || vectors == 2);
        cv::v_float32x4 first = cv::v_setall_f32(bias);
        cv::v_float32x4 second = first;
        // The second vector starts four outputs, so 4 * _strideW inputs, after the first.
        const int next = 4 * _strideW;
        for (int ky = 0; ky < _kernelH; ++ky) {
            const float* line = top + static_cast<std::ptrdiff_t>(ky) * stride + x * _strideW;
            for (int kx = 0; kx < _kernelW; ++kx) {
                const cv::v_float32x4 w = cv::v_setall_f32(weights[ky * _kernelW + kx]);
                first = cv::v_muladd(inputsAt(line + kx), w, first);
                if constexpr (vectors == 2) {
                    second = cv::v_muladd(inputsAt(line + kx + next), w, second);
                }
            }
        }
        const cv::v_float32x4 low = cv::v_setall_f32(_low);
        const cv::v_float32x4 high = cv::v_setall_f32(_high);
        cv::v_store(row + x, cv::v_min(cv::v_max(first, low), high));
        if constexpr (vectors == 2) {
            cv::v_store(row + x + 4, cv::v_min(cv::v_max(second, low), high));
        }
    }
#endif

    int _kernelH;
    int _kernelW;
    int _strideH;
    int _strideW;
    int _padTop;
    int _padBottom;
    int _padLeft;
    int _padRight;
    float _low;
    float _high;
};

// std::call_once keeps registration to one per process, even if importers are built on several
// threads at once.
void registerLayers() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        cv::dnn::LayerFactory::registerLayer(DepthwiseConvolution::typeName,
                                             DepthwiseConvolution::create);
    });
}

} // namespace

// A non-empty KITEWAVE_HAND_MODELS wins over the folder set at build time. With neither, the empty
// result makes joinPath yield bare file names.
std::string handModelFolder() {
    const char* fromEnvironment = std::getenv("KITEWAVE_HAND_MODELS");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return fromEnvironment;
    }
#ifdef KITEWAVE_HAND_MODELS_DIR
    return KITEWAVE_HAND_MODELS_DIR;
#else
    return {};
#endif
}

// Parses the file, then builds with the path as the origin that prefixes error messages.
ImportedNet TfliteImporter::create(const std::string& path) {
    const TfliteModel model = TfliteModel::fromFile(path);
    return create(model, path);
}

// Each call uses a fresh importer, so _produced, _dequantized and the name counts start empty.
ImportedNet TfliteImporter::create(const TfliteModel& model, const std::string& origin) {
    TfliteImporter importer(model, origin);
    return importer.build();
}

TfliteImporter::TfliteImporter(const TfliteModel& model, std::string origin)
    : _model(model)
    , _origin(std::move(origin)) {
    // The custom depthwise type must be known to the factory before addLayer can create one.
    registerLayers();
}

// Never returns: every caller relies on the throw to stop at the first error.
void TfliteImporter::fail(const std::string& what) const {
    throw TfliteError(_origin + ": " + what);
}

ImportedNet TfliteImporter::build() {
    // Exactly one input is accepted, float and 1xHxWxC. Other batch sizes and ranks are refused.
    if (_model.inputs().size() != 1) {
        fail("expected one input, found " + std::to_string(_model.inputs().size()));
    }
    const int32_t in = _model.inputs().front();
    const TfliteTensor& inTensor = _model.tensor(in);
    if (inTensor.shape.size() != 4 || inTensor.type != TfliteType::Float32 ||
        inTensor.shape[0] != 1) {
        fail("the input " + inTensor.name + " is not a float 1xHxWxC tensor");
    }

    ImportedNet result;
    // Falls back to "input" when the tensor is unnamed. The runner sets the input blob under this
    // name.
    result.inputName = inTensor.name.empty() ? std::string("input") : inTensor.name;
    // cv::Size takes width first, so shape [1, 192, 256, 3] gives 256x192 with 3 channels.
    result.inputSize = cv::Size(inTensor.shape[2], inTensor.shape[1]);
    result.inputChannels = inTensor.shape[3];
    _net.setInputsNames({result.inputName});
    // Layer 0, output 0 stands for the network input in OpenCV dnn, so the model's input tensor
    // connects there.
    _produced[in] = Pin{0, 0};

    const auto& ops = _model.operators();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // Recorded for the error messages of operand, input and the other helpers.
        _current = i;
        addOperator(i, ops[i]);
    }

    for (const int32_t out : _model.outputs()) {
        const auto found = _produced.find(out);
        if (found == _produced.end()) {
            fail("the output " + _model.tensor(out).name + " is not computed by any operator");
        }
        // Output names are layer names, which the runner passes to forward in the model's output
        // order.
        result.outputNames.push_back(_net.getLayer(found->second.layer)->name);
        std::vector<int> s(shape(out).begin(), shape(out).end());
        if (s.size() == 4) {
            // 4-D output shapes are stored in NCHW to match the blobs: {1, 12, 12, 6} becomes {1,
            // 6, 12, 12}.
            s = {s[0], s[3], s[1], s[2]};
        }
        result.outputShapes.push_back(s);
    }
    result.net = _net;
    return result;
}

void TfliteImporter::addOperator(std::size_t index, const TfliteOperator& op) {
    // Custom operators are refused whether they are flagged by a custom code or by the CUSTOM
    // builtin.
    if (!op.customCode.empty() || op.op() == TfliteOp::Custom) {
        fail("operator " + std::to_string(index) + ": unsupported custom operator " +
             op.customCode);
    }
    // Every output must be float and written once. A second write would otherwise replace the
    // tensor's entry.
    for (const int32_t out : op.outputs) {
        if (_model.tensor(out).type != TfliteType::Float32) {
            fail("operator " + std::to_string(index) + " (" + TfliteModel::opName(op.builtinCode) +
                 ") computes a tensor that is not FLOAT32: quantized models are not supported");
        }
        if (_produced.count(out) != 0 || _dequantized.count(out) != 0) {
            fail("operator " + std::to_string(index) + " writes tensor " + _model.tensor(out).name +
                 " a second time");
        }
    }
    // Each supported operator returns from its case. Only unknown ones fall through to the
    // failure.
    switch (op.op()) {
    case TfliteOp::Dequantize:
        return addDequantize(op);
    case TfliteOp::Conv2D:
        return addConvolution(op, false);
    case TfliteOp::DepthwiseConv2D:
        return addConvolution(op, true);
    case TfliteOp::Add:
        return addAdd(op);
    case TfliteOp::Prelu:
        return addPrelu(op);
    case TfliteOp::MaxPool2D:
        return addPool(op);
    case TfliteOp::Pad:
        return addPad(op);
    case TfliteOp::ResizeBilinear:
        return addResize(op);
    case TfliteOp::Reshape:
        return addReshape(op);
    case TfliteOp::Concatenation:
        return addConcatenation(op);
    case TfliteOp::Mean:
        return addMean(op);
    case TfliteOp::FullyConnected:
        return addFullyConnected(op);
    case TfliteOp::Logistic:
        return addLogistic(op);
    default:
        break;
    }
    fail("operator " + std::to_string(index) + ": unsupported operator " +
         TfliteModel::opName(op.builtinCode) + " (code " + std::to_string(op.builtinCode) + ")");
}

// --- helpers -------------------------------------------------------------------

int32_t TfliteImporter::operand(const TfliteOperator& op, std::size_t index, bool output) const {
    const auto& list = output ? op.outputs : op.inputs;
    // An index past the end of the list and a negative index both count as a missing operand.
    if (index >= list.size() || list[index] < 0) {
        fail("operator " + std::to_string(_current) + " (" + TfliteModel::opName(op.builtinCode) +
             ") lacks its " + (output ? "output " : "input ") + std::to_string(index));
    }
    return list[index];
}

const std::vector<int32_t>& TfliteImporter::shape(int32_t tensor) const {
    return _model.tensor(tensor).shape;
}

TfliteImporter::Pin TfliteImporter::input(int32_t tensor) const {
    // Operators are processed in model order, so the tensor must come from an earlier operator or
    // be the model input. Constants and dequantized tensors are not in _produced and fail here.
    const auto found = _produced.find(tensor);
    if (found == _produced.end()) {
        fail("operator " + std::to_string(_current) + " reads tensor " +
             _model.tensor(tensor).name + " before any operator computes it");
    }
    return found->second;
}

std::vector<float> TfliteImporter::constant(int32_t tensor) const {
    // Dequantized FLOAT16 constants are looked up first, then the model's own constant buffers.
    const auto found = _dequantized.find(tensor);
    if (found != _dequantized.end()) {
        return found->second;
    }
    if (!_model.isConstant(tensor)) {
        fail("operator " + std::to_string(_current) + " needs tensor " +
             _model.tensor(tensor).name + " to be constant");
    }
    return _model.constantFloats(tensor);
}

std::vector<int32_t> TfliteImporter::constantInts(int32_t tensor) const {
    if (!_model.isConstant(tensor)) {
        fail("operator " + std::to_string(_current) + " needs tensor " +
             _model.tensor(tensor).name + " to be constant");
    }
    return _model.constantInts(tensor);
}

std::string TfliteImporter::layerName(int32_t tensor, bool hasActivation) const {
    // Tensor "conv1" with a fused RELU gives a convolution named "conv1/linear" and a ReLU named
    // "conv1", so the tensor's name stays on the layer that produces it. An unnamed tensor 17
    // becomes "tensor_17".
    std::string name = _model.tensor(tensor).name;
    if (name.empty()) {
        name = "tensor_" + std::to_string(tensor);
    }
    return hasActivation ? name + "/linear" : name;
}

int TfliteImporter::addLayer(const std::string& name, const std::string& type, LayerParams& params,
                             const std::vector<Pin>& inputs) {
    // Repeated names get a counter, "x" then "x#1" then "x#2", so each layer name is distinct.
    std::string unique = name;
    const int seen = _usedNames[name]++;
    if (seen > 0) {
        unique = name + "#" + std::to_string(seen);
    }
    params.name = unique;
    params.type = type;
    const int id = _net.addLayer(unique, type, params);
    if (id < 0) {
        fail("cannot add layer " + unique + " of type " + type);
    }
    // Input i of the new layer connects to the i-th pin, which keeps operand order for Concat.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        _net.connect(inputs[i].layer, inputs[i].output, id, static_cast<int>(i));
    }
    return id;
}

void TfliteImporter::setProduced(int32_t tensor, Pin pin) {
    _produced[tensor] = pin;
}

void TfliteImporter::finish(int32_t tensor, Pin pin, TfliteActivation activation) {
    // No activation maps the tensor straight to the pin. Otherwise one activation layer follows,
    // named after the tensor, and the tensor maps to its output.
    LayerParams params;
    std::string type;
    switch (activation) {
    case TfliteActivation::None:
        setProduced(tensor, pin);
        return;
    case TfliteActivation::Relu:
        type = "ReLU";
        break;
    case TfliteActivation::Relu6:
        type = "ReLU6";
        params.set("min_value", 0.0f);
        params.set("max_value", 6.0f);
        break;
    case TfliteActivation::ReluN1To1:
        // RELU_N1_TO_1 reuses the ReLU6 layer with its bounds moved to -1 and 1.
        type = "ReLU6";
        params.set("min_value", -1.0f);
        params.set("max_value", 1.0f);
        break;
    case TfliteActivation::Tanh:
        type = "TanH";
        break;
    case TfliteActivation::SignBit:
        fail("unsupported fused activation SIGN_BIT");
    }
    const int id = addLayer(layerName(tensor, false), type, params, {pin});
    setProduced(tensor, Pin{id, 0});
}

// --- operators -----------------------------------------------------------------

void TfliteImporter::addDequantize(const TfliteOperator& op) {
    // Adds no layer. The FLOAT16 constant is decoded into floats stored under the output tensor,
    // which constant() later serves as weights.
    const int32_t in = operand(op, 0);
    const int32_t out = operand(op, 0, true);
    if (!_model.isConstant(in) || _model.tensor(in).type != TfliteType::Float16) {
        fail("operator " + std::to_string(_current) +
             ": DEQUANTIZE is supported for constant FLOAT16 tensors only");
    }
    if (_model.elementCount(in) != _model.elementCount(out)) {
        fail("operator " + std::to_string(_current) + ": DEQUANTIZE changes the element count");
    }
    _dequantized[out] = _model.constantFloats(in);
}

void TfliteImporter::addConvolution(const TfliteOperator& op, bool depthwise) {
    const int32_t x = operand(op, 0);
    const int32_t w = operand(op, 1);
    const int32_t out = operand(op, 0, true);
    const auto& xs = shape(x);
    const auto& ws = shape(w);
    const auto& os = shape(out);
    const std::string opName = TfliteModel::opName(op.builtinCode);
    if (xs.size() != 4 || ws.size() != 4 || os.size() != 4) {
        fail("operator " + std::to_string(_current) + ": " + opName + " needs 4-D tensors");
    }
    const TfliteOptions& o = op.options;
    if (o.strideW < 1 || o.strideH < 1 || o.dilationW < 1 || o.dilationH < 1) {
        fail("operator " + std::to_string(_current) + ": " + opName +
             " has a stride or dilation below 1");
    }
    // The input is NHWC, with channels on axis 3. TFLite weights hold kernel height and width on
    // axes 1 and 2 in both layouts.
    const int inC = xs[3];
    const int kh = ws[1];
    const int kw = ws[2];
    int outC = 0;
    int group = 1;
    const std::vector<float> weights = constant(w);
    cv::Mat kernel;
    if (depthwise) {
        // [1, KH, KW, C*M] -> [C*M, 1, KH, KW], one group per input channel.
        outC = ws[3];
        // outC must be a multiple of the input channels, and OpenCV then sees inC groups.
        if (ws[0] != 1 || inC < 1 || outC % inC != 0) {
            fail("operator " + std::to_string(_current) + ": unexpected depthwise weights shape");
        }
        group = inC;
        const int sizes[4] = {outC, 1, kh, kw};
        kernel.create(4, sizes, CV_32F);
        auto* dst = kernel.ptr<float>();
        // Each value moves from source index (y*kw + xx)*outC + c to destination (c*kh + y)*kw +
        // xx. With a 3x3 kernel and 8 channels, tap (1, 2) of channel 5 moves from 45 to 50.
        for (int c = 0; c < outC; ++c) {
            for (int y = 0; y < kh; ++y) {
                for (int xx = 0; xx < kw; ++xx) {
                    dst[(c * kh + y) * kw + xx] =
                        weights[static_cast<std::size_t>((y * kw + xx) * outC + c)];
                }
            }
        }
    } else {
        // OHWI -> OIHW.
        outC = ws[0];
        const int kernelC = ws[3];
        if (kernelC < 1 || inC % kernelC != 0) {
            fail("operator " + std::to_string(_current) +
                 ": CONV_2D weights do not match the input");
        }
        // Weights with fewer input channels than the input make a grouped convolution. Input 32
        // with kernelC 8 gives 4 groups, and kernelC equal to inC gives 1.
        group = inC / kernelC;
        const int sizes[4] = {outC, kernelC, kh, kw};
        kernel.create(4, sizes, CV_32F);
        auto* dst = kernel.ptr<float>();
        for (int oc = 0; oc < outC; ++oc) {
            for (int y = 0; y < kh; ++y) {
                for (int xx = 0; xx < kw; ++xx) {
                    for (int ic = 0; ic < kernelC; ++ic) {
                        dst[((oc * kernelC + ic) * kh + y) * kw + xx] =
                            weights[static_cast<std::size_t>(((oc * kh + y) * kw + xx) * kernelC +
                                                             ic)];
                    }
                }
            }
        }
    }

    const AxisPadding ph = axisPadding(o.padding, xs[1], kh, o.strideH, o.dilationH);
    const AxisPadding pw = axisPadding(o.padding, xs[2], kw, o.strideW, o.dilationW);
    // The options must reproduce the output shape the model records, or the operator is refused.
    if (ph.output != os[1] || pw.output != os[2] || outC != os[3]) {
        fail("operator " + std::to_string(_current) + ": " + opName +
             " output shape does not match its options");
    }

    // The bias is optional: a third input that is absent or negative means none.
    const bool hasBias = op.inputs.size() > 2 && op.inputs[2] >= 0;
    std::vector<float> bias;
    if (hasBias) {
        bias = constant(op.inputs[2]);
        if (bias.size() != static_cast<std::size_t>(outC)) {
            fail("operator " + std::to_string(_current) + ": " + opName +
                 " bias size does not match its output channels");
        }
    }

    // Depthwise filters (one per channel) with a clamping activation or none
    // run in a layer of our own, which also takes the uneven padding.
    const bool clamping =
        o.activation == TfliteActivation::None || o.activation == TfliteActivation::Relu ||
        o.activation == TfliteActivation::Relu6 || o.activation == TfliteActivation::ReluN1To1;
    // Only a channel multiplier of 1, no dilation and a clamping activation take the custom layer.
    // TANH, dilation or a multiplier above 1 go through OpenCV's Convolution below.
    if (depthwise && outC == inC && o.dilationH == 1 && o.dilationW == 1 && clamping) {
        LayerParams params;
        params.set("kernel_h", kh);
        params.set("kernel_w", kw);
        params.set("stride_h", o.strideH);
        params.set("stride_w", o.strideW);
        params.set("pad_t", ph.begin);
        params.set("pad_b", ph.end);
        params.set("pad_l", pw.begin);
        params.set("pad_r", pw.end);
        // Every clamping activation sets a floor (-1 for RELU_N1_TO_1, else 0). Only RELU6 and
        // RELU_N1_TO_1 set a ceiling, so RELU stays unbounded above.
        if (o.activation != TfliteActivation::None) {
            params.set("clamp_low", o.activation == TfliteActivation::ReluN1To1 ? -1.0f : 0.0f);
        }
        if (o.activation == TfliteActivation::Relu6) {
            params.set("clamp_high", 6.0f);
        } else if (o.activation == TfliteActivation::ReluN1To1) {
            params.set("clamp_high", 1.0f);
        }
        params.blobs.push_back(kernel);
        // A missing bias becomes zeros, because forward always reads blobs[1]. clone gives the
        // blob its own copy of the local vector.
        params.blobs.push_back(hasBias ? cv::Mat(1, outC, CV_32F, bias.data()).clone()
                                       : cv::Mat::zeros(1, outC, CV_32F));
        const int id =
            addLayer(layerName(out, false), DepthwiseConvolution::typeName, params, {input(x)});
        setProduced(out, Pin{id, 0});
        return;
    }

    // OpenCV's convolution pads symmetrically; SAME padding with an even total
    // puts the extra row and column at the bottom and right, which a padding
    // layer in front adds.
    Pin from = input(x);
    // begin never exceeds end (total / 2 rounds down), so the padding layer adds only the
    // difference after. With begin 1 and end 2, it pads one extra bottom row and the convolution
    // pads 1 on both sides.
    if (ph.end != ph.begin || pw.end != pw.begin) {
        LayerParams extra;
        // paddings lists before/after pairs per NCHW axis: N, C, H, W.
        extra.set("paddings", intArray({0, 0, 0, 0, 0, ph.end - ph.begin, 0, pw.end - pw.begin}));
        extra.set("value", 0.0f);
        from = Pin{addLayer(layerName(out, false) + "/pad", "Padding", extra, {from}), 0};
    }

    LayerParams params;
    params.set("kernel_h", kh);
    params.set("kernel_w", kw);
    params.set("stride_h", o.strideH);
    params.set("stride_w", o.strideW);
    params.set("dilation_h", o.dilationH);
    params.set("dilation_w", o.dilationW);
    params.set("pad_h", ph.begin);
    params.set("pad_w", pw.begin);
    params.set("num_output", outC);
    params.set("group", group);
    params.blobs.push_back(kernel);

    params.set("bias_term", hasBias);
    if (hasBias) {
        params.blobs.push_back(cv::Mat(1, outC, CV_32F, bias.data()).clone());
    }

    // With a fused activation, the convolution takes the "/linear" name and finish adds the
    // activation layer.
    const bool activated = o.activation != TfliteActivation::None;
    const int id = addLayer(layerName(out, activated), "Convolution", params, {from});
    finish(out, Pin{id, 0}, o.activation);
}

void TfliteImporter::addPool(const TfliteOperator& op) {
    const int32_t x = operand(op, 0);
    const int32_t out = operand(op, 0, true);
    const auto& xs = shape(x);
    const auto& os = shape(out);
    const TfliteOptions& o = op.options;
    if (xs.size() != 4 || os.size() != 4 || o.filterW < 1 || o.filterH < 1 || o.strideW < 1 ||
        o.strideH < 1) {
        fail("operator " + std::to_string(_current) + ": malformed MAX_POOL_2D");
    }
    const AxisPadding ph = axisPadding(o.padding, xs[1], o.filterH, o.strideH, 1);
    const AxisPadding pw = axisPadding(o.padding, xs[2], o.filterW, o.strideW, 1);
    if (ph.output != os[1] || pw.output != os[2] || xs[3] != os[3]) {
        fail("operator " + std::to_string(_current) +
             ": MAX_POOL_2D output shape does not match its options");
    }
    // Uneven SAME padding is refused here; no padding layer is put in front as it is for
    // convolutions.
    if (ph.end != ph.begin || pw.end != pw.begin) {
        fail("operator " + std::to_string(_current) +
             ": MAX_POOL_2D with uneven SAME padding is not supported");
    }
    LayerParams params;
    params.set("pool", "max");
    params.set("kernel_h", o.filterH);
    params.set("kernel_w", o.filterW);
    params.set("stride_h", o.strideH);
    params.set("stride_w", o.strideW);
    params.set("pad_h", ph.begin);
    params.set("pad_w", pw.begin);
    const bool activated = o.activation != TfliteActivation::None;
    const int id = addLayer(layerName(out, activated), "Pooling", params, {input(x)});
    finish(out, Pin{id, 0}, o.activation);
}

void TfliteImporter::addAdd(const TfliteOperator& op) {
    const int32_t a = operand(op, 0);
    const int32_t b = operand(op, 1);
    const int32_t out = operand(op, 0, true);
    // Inputs and output must share one shape exactly; no broadcasting is mapped.
    if (shape(a) != shape(b) || shape(a) != shape(out)) {
        fail("operator " + std::to_string(_current) + ": ADD with broadcasting is not supported");
    }
    LayerParams params;
    params.set("operation", "sum");
    const bool activated = op.options.activation != TfliteActivation::None;
    const int id = addLayer(layerName(out, activated), "Eltwise", params, {input(a), input(b)});
    finish(out, Pin{id, 0}, op.options.activation);
}

void TfliteImporter::addPrelu(const TfliteOperator& op) {
    const int32_t x = operand(op, 0);
    const int32_t alpha = operand(op, 1);
    const int32_t out = operand(op, 0, true);
    const auto& xs = shape(x);
    const auto& as = shape(alpha);
    // The slopes tensor may be [C] or [1, ..., 1, C], one slope per input channel, and becomes a
    // 1xC blob.
    if (xs.size() != 4 || as.empty() || as.back() != xs[3] ||
        std::any_of(as.begin(), as.end() - 1, [](int32_t d) { return d != 1; })) {
        fail("operator " + std::to_string(_current) +
             ": PRELU is supported with one slope per channel only");
    }
    const std::vector<float> slopes = constant(alpha);
    LayerParams params;
    params.blobs.push_back(
        cv::Mat(1, static_cast<int>(slopes.size()), CV_32F, const_cast<float*>(slopes.data()))
            .clone());
    const int id = addLayer(layerName(out, false), "PReLU", params, {input(x)});
    setProduced(out, Pin{id, 0});
}

void TfliteImporter::addPad(const TfliteOperator& op) {
    const int32_t x = operand(op, 0);
    const int32_t out = operand(op, 0, true);
    const auto& xs = shape(x);
    const std::vector<int32_t> pads = constantInts(operand(op, 1));
    // TFLite pads come as before/after pairs per model axis. Negative amounts and a wrong count
    // are refused.
    if (pads.size() != 2 * xs.size() ||
        std::any_of(pads.begin(), pads.end(), [](int32_t p) { return p < 0; })) {
        fail("operator " + std::to_string(_current) + ": malformed PAD amounts");
    }
    std::vector<int> pairs(pads.size());
    // For 4-D inputs the pairs move to NCHW positions: NHWC pads {0,0, 1,1, 2,2, 0,0} become {0,0,
    // 0,0, 1,1, 2,2}.
    for (std::size_t axis = 0; axis < xs.size(); ++axis) {
        const std::size_t to =
            xs.size() == 4 ? static_cast<std::size_t>(nchwAxis(static_cast<int>(axis))) : axis;
        pairs[2 * to] = pads[2 * axis];
        pairs[2 * to + 1] = pads[2 * axis + 1];
    }
    LayerParams params;
    params.set("paddings", intArray(pairs));
    params.set("value", 0.0f);
    const int id = addLayer(layerName(out, false), "Padding", params, {input(x)});
    setProduced(out, Pin{id, 0});
}

void TfliteImporter::addResize(const TfliteOperator& op) {
    const int32_t x = operand(op, 0);
    const int32_t out = operand(op, 0, true);
    const std::vector<int32_t> size = constantInts(operand(op, 1));
    const auto& os = shape(out);
    // The size operand is [height, width] and must match the recorded output.
    if (shape(x).size() != 4 || size.size() != 2 || size[0] < 1 || size[1] < 1 || os.size() != 4 ||
        os[1] != size[0] || os[2] != size[1]) {
        fail("operator " + std::to_string(_current) + ": malformed RESIZE_BILINEAR");
    }
    LayerParams params;
    params.set("interpolation", "bilinear");
    params.set("height", size[0]);
    params.set("width", size[1]);
    // Both TFLite sampling flags are passed through to OpenCV's Resize.
    params.set("align_corners", op.options.alignCorners);
    params.set("half_pixel_centers", op.options.halfPixelCenters);
    const int id = addLayer(layerName(out, false), "Resize", params, {input(x)});
    setProduced(out, Pin{id, 0});
}

void TfliteImporter::addReshape(const TfliteOperator& op) {
    const int32_t x = operand(op, 0);
    const int32_t out = operand(op, 0, true);
    const auto& os = shape(out);
    if (_model.elementCount(x) != _model.elementCount(out)) {
        fail("operator " + std::to_string(_current) + ": RESHAPE changes the element count");
    }
    Pin from = input(x);
    // Flatten in the model's NHWC order, not in the network's NCHW order.
    if (shape(x).size() == 4) {
        LayerParams permute;
        permute.set("order", intArray({0, 2, 3, 1}));
        from = Pin{addLayer(layerName(out, false) + "/nhwc", "Permute", permute, {from}), 0};
    }
    LayerParams params;
    // Target dims are in the model's order, so a 1x2x2x3 tensor reshaped to [1, 12] flattens as h,
    // w, c.
    params.set("dim", intArray(std::vector<int>(os.begin(), os.end())));
    // A 4-D target is reshaped in NHWC dims and permuted back to NCHW. The final Permute carries
    // the plain tensor name, and the Reshape gets "/nhwc_out".
    const bool backToNchw = os.size() == 4;
    const std::string name = layerName(out, false) + (backToNchw ? "/nhwc_out" : "");
    Pin result{addLayer(name, "Reshape", params, {from}), 0};
    if (backToNchw) {
        LayerParams permute;
        permute.set("order", intArray({0, 3, 1, 2}));
        result = Pin{addLayer(layerName(out, false), "Permute", permute, {result}), 0};
    }
    setProduced(out, result);
}

void TfliteImporter::addConcatenation(const TfliteOperator& op) {
    const int32_t out = operand(op, 0, true);
    const auto rank = static_cast<int>(shape(out).size());
    // A negative axis counts from the end: -1 on rank 4 is 3, channels, which becomes NCHW axis 1.
    int axis = op.options.axis < 0 ? op.options.axis + rank : op.options.axis;
    if (axis < 0 || axis >= rank || op.inputs.empty()) {
        fail("operator " + std::to_string(_current) + ": malformed CONCATENATION");
    }
    std::vector<Pin> inputs;
    for (std::size_t i = 0; i < op.inputs.size(); ++i) {
        const int32_t in = operand(op, i);
        // Inputs must have the output's rank; their other dimensions are not compared here.
        if (shape(in).size() != shape(out).size()) {
            fail("operator " + std::to_string(_current) + ": CONCATENATION of different ranks");
        }
        inputs.push_back(input(in));
    }
    if (rank == 4) {
        axis = nchwAxis(axis);
    }
    LayerParams params;
    params.set("axis", axis);
    const bool activated = op.options.activation != TfliteActivation::None;
    const int id = addLayer(layerName(out, activated), "Concat", params, inputs);
    finish(out, Pin{id, 0}, op.options.activation);
}

void TfliteImporter::addMean(const TfliteOperator& op) {
    const int32_t x = operand(op, 0);
    const int32_t out = operand(op, 0, true);
    std::vector<int32_t> axes = constantInts(operand(op, 1));
    for (int32_t& a : axes) {
        // Axes are normalised for rank 4 and sorted before comparing, so {2, -3} becomes {2, 1}
        // and then {1, 2}.
        a = a < 0 ? a + 4 : a;
    }
    std::sort(axes.begin(), axes.end());
    if (shape(x).size() != 4 || axes != std::vector<int32_t>{1, 2}) {
        fail("operator " + std::to_string(_current) +
             ": MEAN is supported over the spatial axes of a 4-D tensor only");
    }
    LayerParams params;
    params.set("pool", "ave");
    // A mean over height and width is a global average pool.
    params.set("global_pooling", true);
    const std::string name = layerName(out, false);
    Pin result{addLayer(op.options.keepDims ? name : name + "/pool", "Pooling", params, {input(x)}),
               0};
    // Without keepDims, the [N, C, 1, 1] result is flattened from axis 1 to [N, C]. The pooling
    // layer takes "/pool" so that the final layer keeps the tensor name.
    if (!op.options.keepDims) {
        LayerParams flatten;
        flatten.set("axis", 1);
        result = Pin{addLayer(name, "Flatten", flatten, {result}), 0};
    }
    setProduced(out, result);
}

void TfliteImporter::addFullyConnected(const TfliteOperator& op) {
    const int32_t x = operand(op, 0);
    const int32_t w = operand(op, 1);
    const int32_t out = operand(op, 0, true);
    const auto& ws = shape(w);
    const auto& os = shape(out);
    // Weights are [outputs, depth], and the input must hold batch * depth values. Other weight
    // formats are refused.
    if (op.options.weightsFormat != 0 || ws.size() != 2 || os.size() != 2 || os[1] != ws[0] ||
        _model.elementCount(x) != static_cast<std::size_t>(os[0]) * ws[1]) {
        fail("operator " + std::to_string(_current) +
             ": FULLY_CONNECTED is supported with plain 2-D weights and a 2-D output only");
    }
    const int outputs = ws[0];
    const int depth = ws[1];
    Pin from = input(x);
    // A 4-D input is permuted back to NHWC so InnerProduct, flattening from axis 1, sees values in
    // the model's order.
    if (shape(x).size() == 4) {
        LayerParams permute;
        permute.set("order", intArray({0, 2, 3, 1}));
        from = Pin{addLayer(layerName(out, false) + "/nhwc", "Permute", permute, {from}), 0};
    }
    const std::vector<float> weights = constant(w);
    LayerParams params;
    params.set("num_output", outputs);
    params.set("axis", 1);
    // clone copies the weights out of the local vector into the blob.
    params.blobs.push_back(
        cv::Mat(outputs, depth, CV_32F, const_cast<float*>(weights.data())).clone());
    const bool hasBias = op.inputs.size() > 2 && op.inputs[2] >= 0;
    params.set("bias_term", hasBias);
    if (hasBias) {
        const std::vector<float> bias = constant(op.inputs[2]);
        if (bias.size() != static_cast<std::size_t>(outputs)) {
            fail("operator " + std::to_string(_current) +
                 ": FULLY_CONNECTED bias size does not match its outputs");
        }
        params.blobs.push_back(
            cv::Mat(1, outputs, CV_32F, const_cast<float*>(bias.data())).clone());
    }
    const bool activated = op.options.activation != TfliteActivation::None;
    const int id = addLayer(layerName(out, activated), "InnerProduct", params, {from});
    finish(out, Pin{id, 0}, op.options.activation);
}

void TfliteImporter::addLogistic(const TfliteOperator& op) {
    const int32_t x = operand(op, 0);
    const int32_t out = operand(op, 0, true);
    LayerParams params;
    // LOGISTIC maps to Sigmoid, with no options.
    const int id = addLayer(layerName(out, false), "Sigmoid", params, {input(x)});
    setProduced(out, Pin{id, 0});
}
