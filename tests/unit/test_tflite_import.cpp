/*
 * Tests the TFLite reader and importer against the two hand models: each file is parsed by
 * TfliteModel and turned into an OpenCV network by TfliteImporter, and the network is run to check
 * output shapes, probability ranges and agreement between fused and unfused layers. For a single
 * operator, the test feeds a seeded random picture, pulls that operator's inputs and output out of
 * the network by tensor name, and recomputes the operator directly in NHWC layout from the weights
 * in the file. Other cases write edited copies of the palm model's flatbuffer to a scratch folder
 * to check error messages and operator-code reading, flip random bits, and check half-precision
 * conversion. Loaded models are cached per file name in _loaded for the whole run, and
 * initTestCase requires both files to exist before any other case runs.
 */
#include "services/hands/tflite_importer.h"
#include "services/hands/tflite_model.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// File names inside handModelFolder(); they also serve as the keys of the load cache.
const QString palmFile = u"palm_detection_full.tflite"_s;
const QString landmarkFile = u"hand_landmark_full.tflite"_s;

// A tensor in the model's own layout (NHWC for 4-D tensors), flat.
struct Values {
    // Dimensions in model order; for 4-D tensors these are N, H, W, C.
    std::vector<int> shape;
    // Row-major over shape, so the last dimension (channels for 4-D) varies fastest.
    std::vector<float> data;

    // Only meaningful for 4-D shapes. Example: shape {1,2,3,4} and at(0,1,2,3) reads
    // ((0*2+1)*3+2)*4+3 = 23, the last element.
    float at(int n, int y, int x, int c) const {
        return data[static_cast<std::size_t>(((n * shape[1] + y) * shape[2] + x) * shape[3] + c)];
    }
};

// Product of the dimensions; an empty shape gives 1.
int elementCount(const std::vector<int>& shape) {
    int count = 1;
    for (const int d : shape) {
        count *= d;
    }
    return count;
}

// Copies the tensor's declared shape into a vector of int.
std::vector<int> shapeOf(const TfliteModel& model, int32_t tensor) {
    const auto& s = model.tensor(tensor).shape;
    return {s.begin(), s.end()};
}

// A network output (NCHW for 4-D) back in the model's layout.
Values fromNet(const cv::Mat& blob, const std::vector<int>& shape) {
    // Data is sized to the element count up front so the 4-D branch can write by index.
    Values v{shape, std::vector<float>(static_cast<std::size_t>(elementCount(shape)))};
    // The flat pointer indexing below needs contiguous memory, so a non-continuous blob is cloned
    // first.
    const cv::Mat m = blob.isContinuous() ? blob : blob.clone();
    const auto* src = m.ptr<float>();
    // The 4-D branch expects the blob as NCHW with sizes matching the NHWC shape permuted; on any
    // mismatch it returns an empty Values, which the caller reports as a wrong shape.
    if (shape.size() == 4) {
        if (m.dims != 4 || m.size[0] != shape[0] || m.size[1] != shape[3] ||
            m.size[2] != shape[1] || m.size[3] != shape[2]) {
            return {};
        }
        const int h = shape[1], w = shape[2], c = shape[3];
        for (int n = 0; n < shape[0]; ++n) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    for (int ch = 0; ch < c; ++ch) {
                        // Transposes NCHW to NHWC. Example with h=2, w=2, c=3: the NCHW element
                        // for channel 1 at y=0, x=1 is src[(1*2+0)*2+1] = src[5], and it lands at
                        // data[(0*2+1)*3+1] = data[4].
                        v.data[static_cast<std::size_t>(((n * h + y) * w + x) * c + ch)] =
                            src[((n * c + ch) * h + y) * w + x];
                    }
                }
            }
        }
    } else {
        // Other ranks keep the same element order, so only the total count has to agree before a
        // straight copy.
        if (m.total() != v.data.size()) {
            return {};
        }
        std::copy(src, src + v.data.size(), v.data.begin());
    }
    return v;
}

// Inverse of fromNet for 4-D values: it requires a 4-element shape and writes an NCHW blob, the
// layout the network's input takes.
cv::Mat toBlob(const Values& v) {
    const int n = v.shape[0], h = v.shape[1], w = v.shape[2], c = v.shape[3];
    // OpenCV blob sizes in N, C, H, W order.
    const int sizes[4] = {n, c, h, w};
    cv::Mat blob(4, sizes, CV_32F);
    auto* dst = blob.ptr<float>();
    for (int b = 0; b < n; ++b) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int ch = 0; ch < c; ++ch) {
                    dst[((b * c + ch) * h + y) * w + x] = v.at(b, y, x, ch);
                }
            }
        }
    }
    return blob;
}

// Constant float data read straight from the file: FLOAT32 as it is, FLOAT16
// (behind a DEQUANTIZE) converted by OpenCV rather than by the importer.
std::vector<float> weightsOf(const TfliteModel& model, int32_t tensor) {
    // When the tensor is the output of a DEQUANTIZE, the constant bytes sit on that operator's
    // input, so the read is redirected there.
    int32_t source = tensor;
    for (const TfliteOperator& op : model.operators()) {
        if (op.op() == TfliteOp::Dequantize && op.outputs.at(0) == tensor) {
            source = op.inputs.at(0);
        }
    }
    // Raw bytes of the tensor's buffer in the file.
    const std::span<const uint8_t> raw = model.tensorData(source);
    const TfliteType type = model.tensor(source).type;
    std::vector<float> values;
    if (type == TfliteType::Float16) {
        // Two bytes per half-precision value; OpenCV's CV_16F to CV_32F conversion does the
        // widening.
        cv::Mat half(1, static_cast<int>(raw.size() / 2), CV_16F);
        std::memcpy(half.data, raw.data(), raw.size());
        cv::Mat full;
        half.convertTo(full, CV_32F);
        values.assign(full.ptr<float>(), full.ptr<float>() + full.total());
    } else if (type == TfliteType::Float32) {
        // Four bytes per float, copied as stored; any type other than Float16 or Float32 leaves
        // the vector empty.
        values.resize(raw.size() / 4);
        std::memcpy(values.data(), raw.data(), raw.size());
    }
    return values;
}

// Applies an operator's fused activation; kinds not listed here pass the value through unchanged.
float activate(float v, TfliteActivation a) {
    switch (a) {
    case TfliteActivation::Relu:
        return std::max(v, 0.0f);
    case TfliteActivation::Relu6:
        return std::clamp(v, 0.0f, 6.0f);
    case TfliteActivation::ReluN1To1:
        return std::clamp(v, -1.0f, 1.0f);
    case TfliteActivation::Tanh:
        return std::tanh(v);
    default:
        return v;
    }
}

// TensorFlow's SAME padding: the output is ceil(in / stride) and any odd
// remainder of padding goes after.
int padBefore(const TfliteOptions& o, int in, int out, int kernel, int stride, int dilation) {
    if (o.padding == TflitePadding::Valid) {
        return 0;
    }
    // Total padding needed so the last window ends inside the padded input, never negative.
    // Example: in 192, out 96, kernel 5, stride 2, dilation 1 gives 95*2+4+1-192 = 3, so 1 before
    // and 2 after.
    const int total = std::max((out - 1) * stride + (kernel - 1) * dilation + 1 - in, 0);
    return total / 2;
}

// Direct NHWC convolution for batch 0. Ordinary weights are indexed as [oc, kh, kw, ic] and
// depthwise weights as [1, kh, kw, oc]; in both, ws[1] and ws[2] are the kernel height and width.
Values convolution(const TfliteModel& model, const TfliteOperator& op, const Values& in,
                   bool depthwise) {
    const TfliteOptions& o = op.options;
    const std::vector<int> ws = shapeOf(model, op.inputs[1]);
    const std::vector<float> w = weightsOf(model, op.inputs[1]);
    const std::vector<float> bias = weightsOf(model, op.inputs[2]);
    Values out{shapeOf(model, op.outputs[0]), {}};
    const int oh = out.shape[1], ow = out.shape[2], oc = out.shape[3];
    const int ih = in.shape[1], iw = in.shape[2], ic = in.shape[3];
    const int kh = ws[1], kw = ws[2];
    const int top = padBefore(o, ih, oh, kh, o.strideH, o.dilationH);
    const int left = padBefore(o, iw, ow, kw, o.strideW, o.dilationW);
    out.data.resize(static_cast<std::size_t>(elementCount(out.shape)));
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            for (int c = 0; c < oc; ++c) {
                // Accumulates in double, starting from the bias; bias.at throws if the bias holds
                // fewer values than there are output channels.
                double sum = bias.at(static_cast<std::size_t>(c));
                for (int ky = 0; ky < kh; ++ky) {
                    // Input row of this tap; taps that fall into padding are skipped, which is the
                    // same as adding zeros.
                    const int sy = y * o.strideH - top + ky * o.dilationH;
                    if (sy < 0 || sy >= ih) {
                        continue;
                    }
                    for (int kx = 0; kx < kw; ++kx) {
                        const int sx = x * o.strideW - left + kx * o.dilationW;
                        if (sx < 0 || sx >= iw) {
                            continue;
                        }
                        if (depthwise) {
                            // Depthwise output channel c reads input channel c divided by the
                            // multiplier oc/ic. Example: ic=32, oc=64 gives a multiplier of 2, so
                            // output channel 5 reads input channel 2.
                            const int source = c / (oc / ic);
                            sum += double(in.at(0, sy, sx, source)) *
                                   w[static_cast<std::size_t>((ky * kw + kx) * oc + c)];
                        } else {
                            for (int k = 0; k < ic; ++k) {
                                sum +=
                                    double(in.at(0, sy, sx, k)) *
                                    w[static_cast<std::size_t>(((c * kh + ky) * kw + kx) * ic + k)];
                            }
                        }
                    }
                }
                // The activation is applied once to the finished sum, after narrowing to float.
                out.data[static_cast<std::size_t>((y * ow + x) * oc + c)] =
                    activate(static_cast<float>(sum), o.activation);
            }
        }
    }
    return out;
}

// Bilinear resampling as TensorFlow defines it, with or without half-pixel centres.
Values resizeBilinear(const TfliteModel& model, const TfliteOperator& op, const Values& in) {
    // Output shape comes from the model; the input values come from the network.
    Values out{shapeOf(model, op.outputs[0]), {}};
    out.data.resize(static_cast<std::size_t>(elementCount(out.shape)));
    const int ih = in.shape[1], iw = in.shape[2], c = in.shape[3];
    const int oh = out.shape[1], ow = out.shape[2];
    const bool half = op.options.halfPixelCenters;
    // Maps output index o to its two source indices and the weight of the upper one. With
    // half-pixel centres, in 12, out 24: o=3 gives 3.5*0.5-0.5 = 1.25, so indices 1 and 2 with
    // fraction 0.25. o=0 gives -0.25, so both indices clamp to 0 and the result is that pixel.
    const auto source = [&](int o, int inSize, int outSize) {
        const float scale = static_cast<float>(inSize) / static_cast<float>(outSize);
        const float at =
            half ? (static_cast<float>(o) + 0.5f) * scale - 0.5f : static_cast<float>(o) * scale;
        const int low = std::max(static_cast<int>(std::floor(at)), 0);
        const int high = std::min(static_cast<int>(std::ceil(at)), inSize - 1);
        return std::tuple{low, high, at - std::floor(at)};
    };
    // Separable blend: along x on rows y0 and y1, then between those two rows along y.
    for (int y = 0; y < oh; ++y) {
        const auto [y0, y1, fy] = source(y, ih, oh);
        for (int x = 0; x < ow; ++x) {
            const auto [x0, x1, fx] = source(x, iw, ow);
            for (int ch = 0; ch < c; ++ch) {
                const float top =
                    in.at(0, y0, x0, ch) + (in.at(0, y0, x1, ch) - in.at(0, y0, x0, ch)) * fx;
                const float bottom =
                    in.at(0, y1, x0, ch) + (in.at(0, y1, x1, ch) - in.at(0, y1, x0, ch)) * fx;
                out.data[static_cast<std::size_t>((y * ow + x) * c + ch)] =
                    top + (bottom - top) * fy;
            }
        }
    }
    return out;
}

// What the operator computes, worked out directly from its inputs.
Values reference(const TfliteModel& model, const TfliteOperator& op,
                 const std::vector<Values>& inputs) {
    // inputs holds only the operator's computed inputs, in operator order; constant operands are
    // read from the file by weightsOf or constantInts.
    const Values& in = inputs.at(0);
    Values out{shapeOf(model, op.outputs[0]), {}};
    // The element count is used only by PAD, which pre-fills the output.
    const auto count = static_cast<std::size_t>(elementCount(out.shape));
    switch (op.op()) {
    case TfliteOp::Conv2D:
        return convolution(model, op, in, false);
    case TfliteOp::DepthwiseConv2D:
        return convolution(model, op, in, true);
    case TfliteOp::ResizeBilinear:
        return resizeBilinear(model, op, in);
    // Alpha is indexed by i modulo the channel count, which picks the channel because channels are
    // the innermost dimension.
    case TfliteOp::Prelu: {
        const std::vector<float> alpha = weightsOf(model, op.inputs[1]);
        const int c = in.shape.back();
        for (std::size_t i = 0; i < in.data.size(); ++i) {
            const float v = in.data[i];
            out.data.push_back(v >= 0 ? v : v * alpha[i % static_cast<std::size_t>(c)]);
        }
        return out;
    }
    // Element-wise with the second computed input, index for index; both inputs are expected to
    // have equal sizes.
    case TfliteOp::Add:
        for (std::size_t i = 0; i < in.data.size(); ++i) {
            out.data.push_back(activate(in.data[i] + inputs.at(1).data[i], op.options.activation));
        }
        return out;
    case TfliteOp::Logistic:
        for (const float v : in.data) {
            out.data.push_back(1.0f / (1.0f + std::exp(-v)));
        }
        return out;
    case TfliteOp::Reshape:
        out.data = in.data; // same element order, new shape
        return out;
    // Padded taps are skipped rather than counted as zero, so a padded cell never wins the
    // maximum.
    case TfliteOp::MaxPool2D: {
        const TfliteOptions& o = op.options;
        const int oh = out.shape[1], ow = out.shape[2], c = out.shape[3];
        const int top = padBefore(o, in.shape[1], oh, o.filterH, o.strideH, 1);
        const int left = padBefore(o, in.shape[2], ow, o.filterW, o.strideW, 1);
        for (int y = 0; y < oh; ++y) {
            for (int x = 0; x < ow; ++x) {
                for (int ch = 0; ch < c; ++ch) {
                    float best = -INFINITY;
                    for (int ky = 0; ky < o.filterH; ++ky) {
                        for (int kx = 0; kx < o.filterW; ++kx) {
                            const int sy = y * o.strideH - top + ky;
                            const int sx = x * o.strideW - left + kx;
                            if (sy >= 0 && sy < in.shape[1] && sx >= 0 && sx < in.shape[2]) {
                                best = std::max(best, in.at(0, sy, sx, ch));
                            }
                        }
                    }
                    out.data.push_back(best);
                }
            }
        }
        return out;
    }
    // pads is flat [before, after] per dimension; only the befores of height (2), width (4) and
    // channels (6) shift the copy. The zero-filled output keeps every padded cell at 0. Example:
    // with pads[6] = 2, input channel 0 lands in output channel 2.
    case TfliteOp::Pad: {
        const std::vector<int32_t> pads = model.constantInts(op.inputs[1]);
        out.data.assign(count, 0.0f);
        const int w = out.shape[2], c = out.shape[3];
        for (int y = 0; y < in.shape[1]; ++y) {
            for (int x = 0; x < in.shape[2]; ++x) {
                for (int ch = 0; ch < in.shape[3]; ++ch) {
                    const int ty = y + pads[2], tx = x + pads[4], tc = ch + pads[6];
                    out.data[static_cast<std::size_t>((ty * w + tx) * c + tc)] = in.at(0, y, x, ch);
                }
            }
        }
        return out;
    }
    // A negative axis counts from the end: -1 on a 3-D output becomes 2.
    case TfliteOp::Concatenation: {
        const int axis = op.options.axis < 0 ? op.options.axis + static_cast<int>(out.shape.size())
                                             : op.options.axis;
        // outer is the product of the dimensions before the axis. For each outer slice, every
        // input in turn appends its own contiguous block of inner elements.
        int outer = 1;
        for (int i = 0; i < axis; ++i) {
            outer *= out.shape[static_cast<std::size_t>(i)];
        }
        for (int o = 0; o < outer; ++o) {
            for (const Values& part : inputs) {
                const int inner = elementCount(part.shape) / outer;
                out.data.insert(out.data.end(), part.data.begin() + o * inner,
                                part.data.begin() + (o + 1) * inner);
            }
        }
        return out;
    }
    // Averages over height and width for each channel of batch 0; the axes operand is not read.
    case TfliteOp::Mean: {
        const int h = in.shape[1], w = in.shape[2], c = in.shape[3];
        for (int ch = 0; ch < c; ++ch) {
            double sum = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    sum += in.at(0, y, x, ch);
                }
            }
            out.data.push_back(static_cast<float>(sum / (h * w)));
        }
        return out;
    }
    // Weights are one row per output of length depth, where depth is the whole input, so a batch
    // of 1 is assumed.
    case TfliteOp::FullyConnected: {
        const std::vector<float> w = weightsOf(model, op.inputs[1]);
        const std::vector<float> bias = weightsOf(model, op.inputs[2]);
        const int outputs = out.shape[1];
        const auto depth = in.data.size();
        for (int o = 0; o < outputs; ++o) {
            double sum = bias.at(static_cast<std::size_t>(o));
            for (std::size_t i = 0; i < depth; ++i) {
                sum += double(in.data[i]) * w[static_cast<std::size_t>(o) * depth + i];
            }
            out.data.push_back(activate(static_cast<float>(sum), op.options.activation));
        }
        return out;
    }
    // Unhandled kinds give an empty Values, which then fails the size comparison in the test.
    default:
        return {};
    }
}

// The position of the `occurrence`-th operator of a kind.
std::optional<std::size_t> findOperator(const TfliteModel& model, TfliteOp kind, int occurrence) {
    const auto& ops = model.operators();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // The post-decrement runs only when the kind matches, so operators of other kinds do not
        // use up the count.
        if (ops[i].op() == kind && occurrence-- == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// Reads in host byte order, which matches the flatbuffer's little-endian layout on little-endian
// hosts.
uint32_t readU32(const QByteArray& b, qsizetype pos) {
    uint32_t v;
    std::memcpy(&v, b.constData() + pos, 4);
    return v;
}

void writeU32(QByteArray& b, qsizetype pos, uint32_t v) {
    std::memcpy(b.data() + pos, &v, 4);
}

uint16_t readU16(const QByteArray& b, qsizetype pos) {
    uint16_t v;
    std::memcpy(&v, b.constData() + pos, 2);
    return v;
}

void writeU16(QByteArray& b, qsizetype pos, uint16_t v) {
    std::memcpy(b.data() + pos, &v, 2);
}

// Just enough flatbuffer walking to find the bytes a broken-file case changes.
struct FlatTable {
    qsizetype pos = 0;
    qsizetype vtable = 0;

    // A table begins with a signed 32-bit offset, which is subtracted from the table's position to
    // reach its field table.
    static FlatTable at(const QByteArray& b, qsizetype pos) {
        int32_t back;
        std::memcpy(&back, b.constData() + pos, 4);
        return {pos, pos - back};
    }
    // Position of field `id`, or -1 when the table leaves it out.
    qsizetype field(const QByteArray& b, int id) const {
        // A field table starts with its own byte size and the table's byte size (u16 each), then
        // one u16 per field. Field id sits at 4 + 2*id, so field 2 exists only if the size exceeds
        // 8.
        if (4 + 2 * id >= readU16(b, vtable)) {
            return -1;
        }
        const uint16_t offset = readU16(b, vtable + 4 + 2 * id);
        // Field offsets are relative to the table start, and 0 marks an absent field.
        return offset == 0 ? -1 : pos + offset;
    }
    // The field holds an unsigned offset relative to the field itself, pointing at a vector or
    // sub-table; the -1 of an absent field is not checked.
    qsizetype follow(const QByteArray& b, int id) const {
        const qsizetype f = field(b, id);
        return f + readU32(b, f);
    }
};

// The file's first u32 is the root table's offset from the start of the file.
FlatTable rootTable(const QByteArray& b) {
    return FlatTable::at(b, readU32(b, 0));
}

// The table of operator code `index`.
FlatTable operatorCode(const QByteArray& b, int index) {
    // Field 1 of the root is the operator-code vector, as the broken-file cases also use it.
    const qsizetype codes = rootTable(b).follow(b, 1);
    // A vector is a u32 count followed by u32 entries, and each entry is an offset relative to its
    // own position.
    const qsizetype entry = codes + 4 + 4 * index;
    return FlatTable::at(b, entry + readU32(b, entry));
}

// Returns an empty array when the file cannot be opened; callers check the size.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each private slot is a Qt Test case; the _data slots supply table rows for the slot of the same
// name.
class TestTfliteImport : public QObject {
    Q_OBJECT

private:
    // Parsed model and imported network for one file, kept together so operator lookups and
    // network runs refer to the same file.
    struct Loaded {
        TfliteModel model;
        ImportedNet net;
    };
    // Load cache keyed by file name; std::map nodes never move, so the pointers load returns stay
    // valid for the run.
    std::map<QString, Loaded> _loaded;
    // Scratch folder for the edited and broken files, written under fixed names.
    QTemporaryDir _scratch;

    // The path of a model in the fetched models folder; fails the test when the
    // models have not been fetched.
    static QString modelPath(const QString& file) {
        // An empty folder from handModelFolder() gives an empty path, which callers treat as
        // missing.
        const QString folder = QString::fromStdString(handModelFolder());
        return folder.isEmpty() ? QString() : QDir(folder).filePath(file);
    }

    // The model and its network, loaded once per test run; nothing (and the
    // reason in `error`) when they cannot be loaded.
    const Loaded* load(const QString& file, QString& error) {
        // A hit returns the cached entry, so each file is parsed and imported at most once.
        auto found = _loaded.find(file);
        if (found != _loaded.end()) {
            return &found->second;
        }
        const QString path = modelPath(file);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            error = u"hand model %1 is missing"_s.arg(file);
            return nullptr;
        }
        try {
            // The reader and the importer each open the file; any std::exception from either
            // becomes the error text.
            Loaded loaded{TfliteModel::fromFile(path.toStdString()),
                          TfliteImporter::create(path.toStdString())};
            return &_loaded.emplace(file, std::move(loaded)).first->second;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            return nullptr;
        }
    }

    // Writes content to the scratch folder, truncating any earlier file of that name; an empty
    // path means the open failed or the write came up short.
    QString writeScratch(const QString& name, const QByteArray& content) {
        const QString path = _scratch.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(content) != content.size()) {
            return {};
        }
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_scratch.isValid());
        // Failing here stops the whole run with a hint on how to fetch the models.
        for (const QString& file : {palmFile, landmarkFile}) {
            const QString path = modelPath(file);
            QVERIFY2(!path.isEmpty() && QFileInfo::exists(path),
                     qPrintable(u"hand model %1 is missing (folder \"%2\"): run "
                                u"scripts/fetch-hand-models.sh, which `make test` runs first"_s.arg(
                                    file, QString::fromStdString(handModelFolder()))));
        }
    }

    // Both models import and run; their outputs have the shapes the detector reads.
    void modelOutputs_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("inputSize");
        QTest::addColumn<QList<QList<int>>>("shapes");
        QTest::addColumn<QList<int>>("probabilities"); // outputs that must lie in [0, 1]
        // The palm model has no columns checked for range, hence an empty probabilities list.
        QTest::newRow("palm detector: 2016 boxes x 18, 2016 scores")
            << palmFile << QSize(192, 192) << QList<QList<int>>{{1, 2016, 18}, {1, 2016, 1}}
            << QList<int>{};
        // Outputs 1 and 2 (presence and handedness) must lie in [0, 1].
        QTest::newRow("landmarks: 63 values, presence, handedness, 63 world values")
            << landmarkFile << QSize(224, 224)
            << QList<QList<int>>{{1, 63}, {1, 1}, {1, 1}, {1, 63}} << QList<int>{1, 2};
    }
    void modelOutputs() {
        QFETCH(QString, file);
        QFETCH(QSize, inputSize);
        QFETCH(QList<QList<int>>, shapes);
        QFETCH(QList<int>, probabilities);
        QString error;
        const Loaded* loaded = load(file, error);
        QVERIFY2(loaded, qPrintable(error));
        // Works on a copy of the cached ImportedNet.
        ImportedNet net = loaded->net;
        QCOMPARE(QSize(net.inputSize.width, net.inputSize.height), inputSize);
        QCOMPARE(net.inputChannels, 3);
        QCOMPARE(net.outputNames.size(), static_cast<std::size_t>(shapes.size()));

        // NCHW input of batch 1 and 3 channels, filled with uniform values in [0, 1).
        cv::Mat input(4, std::vector<int>{1, 3, inputSize.height(), inputSize.width()}.data(),
                      CV_32F);
        cv::randu(input, 0.0, 1.0);
        net.net.setInput(input, net.inputName);
        std::vector<cv::Mat> outputs;
        net.net.forward(outputs, net.outputNames);
        QCOMPARE(outputs.size(), static_cast<std::size_t>(shapes.size()));
        for (qsizetype i = 0; i < shapes.size(); ++i) {
            const cv::Mat& out = outputs[static_cast<std::size_t>(i)];
            QList<int> shape;
            for (int d = 0; d < out.dims; ++d) {
                shape.append(out.size[d]);
            }
            QCOMPARE(shape, shapes[i]);
            // The importer's declared output shapes must agree with what the network actually
            // produced.
            QCOMPARE(QList<int>(net.outputShapes[static_cast<std::size_t>(i)].begin(),
                                net.outputShapes[static_cast<std::size_t>(i)].end()),
                     shapes[i]);
            // checkRange fails on any NaN or infinity.
            QVERIFY2(cv::checkRange(out), qPrintable(u"output %1 is not finite"_s.arg(i)));
            if (probabilities.contains(static_cast<int>(i))) {
                double low = 0, high = 0;
                // Flattened to one single-channel row before taking the minimum and maximum.
                cv::minMaxIdx(out.reshape(1, 1), &low, &high);
                QVERIFY(low >= 0.0 && high <= 1.0);
            }
        }

        // OpenCV merges layers (activations into convolutions, sums into their
        // inputs) when only the outputs are asked for; layer by layer must agree.
        std::vector<cv::Mat> unfused;
        // Fusion is turned back on after the plain run, leaving the net as it was loaded.
        net.net.enableFusion(false);
        net.net.setInput(input, net.inputName);
        net.net.forward(unfused, net.outputNames);
        net.net.enableFusion(true);
        QCOMPARE(unfused.size(), outputs.size());
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // The tolerance scales with the output's largest magnitude but never drops below 1e-3
            // absolute. Example: a peak of 50 allows a difference of 0.05.
            const double scale = std::max(1.0, cv::norm(unfused[i], cv::NORM_INF));
            const double difference = cv::norm(outputs[i], unfused[i], cv::NORM_INF);
            QVERIFY2(
                difference <= 1e-3 * scale,
                qPrintable(u"output %1 differs by %2 between fused and plain layers"_s.arg(i).arg(
                    difference)));
        }
    }

    // One operator of a real model, run by the network on the values it really
    // gets there, against the same operator worked out directly in this test
    // from the weights in the file.
    void operatorMatchesDirectComputation_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("occurrence");
        const auto row = [](const char* name, const QString& file, TfliteOp kind, int occurrence) {
            QTest::newRow(name) << file << static_cast<int>(kind) << occurrence;
        };
        // Occurrence counts operators of that kind from 0 in model order, so 15 picks the
        // sixteenth DEPTHWISE_CONV_2D.
        row("palm first CONV_2D 5x5 stride 2, uneven SAME", palmFile, TfliteOp::Conv2D, 0);
        row("palm CONV_2D 1x1", palmFile, TfliteOp::Conv2D, 1);
        row("palm PRELU", palmFile, TfliteOp::Prelu, 0);
        row("palm DEPTHWISE_CONV_2D 5x5 stride 1", palmFile, TfliteOp::DepthwiseConv2D, 0);
        row("palm DEPTHWISE_CONV_2D 5x5 stride 2, uneven SAME", palmFile, TfliteOp::DepthwiseConv2D,
            4);
        row("palm DEPTHWISE_CONV_2D 5x5 stride 1, 12 wide", palmFile, TfliteOp::DepthwiseConv2D,
            15);
        row("palm ADD", palmFile, TfliteOp::Add, 0);
        row("palm MAX_POOL_2D", palmFile, TfliteOp::MaxPool2D, 0);
        row("palm PAD of channels", palmFile, TfliteOp::Pad, 0);
        row("palm RESIZE_BILINEAR half-pixel", palmFile, TfliteOp::ResizeBilinear, 0);
        row("palm RESHAPE 4-D to boxes", palmFile, TfliteOp::Reshape, 1);
        row("palm CONCATENATION of scores", palmFile, TfliteOp::Concatenation, 0);
        row("landmark first CONV_2D 3x3 stride 2 RELU6", landmarkFile, TfliteOp::Conv2D, 0);
        row("landmark DEPTHWISE_CONV_2D 3x3 stride 1 RELU6", landmarkFile,
            TfliteOp::DepthwiseConv2D, 0);
        row("landmark DEPTHWISE_CONV_2D 3x3 stride 2 RELU6", landmarkFile,
            TfliteOp::DepthwiseConv2D, 1);
        row("landmark DEPTHWISE_CONV_2D 5x5 stride 2 RELU6, 7 wide", landmarkFile,
            TfliteOp::DepthwiseConv2D, 11);
        row("landmark MEAN", landmarkFile, TfliteOp::Mean, 0);
        row("landmark FULLY_CONNECTED landmarks", landmarkFile, TfliteOp::FullyConnected, 2);
        row("landmark LOGISTIC", landmarkFile, TfliteOp::Logistic, 0);
    }
    void operatorMatchesDirectComputation() {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(int, occurrence);
        QString error;
        const Loaded* loaded = load(file, error);
        QVERIFY2(loaded, qPrintable(error));
        const TfliteModel& model = loaded->model;
        ImportedNet net = loaded->net;
        // The table stores the kind as an int, so it is cast back before the lookup.
        const auto index = findOperator(model, static_cast<TfliteOp>(kind), occurrence);
        QVERIFY(index);
        const TfliteOperator& op = model.operators()[*index];

        // A fixed random picture as the model's input.
        const int32_t modelInput = model.inputs().front();
        Values picture{shapeOf(model, modelInput), {}};
        picture.data.resize(static_cast<std::size_t>(elementCount(picture.shape)));
        // A fixed seed gives the same picture in every run, so failures repeat.
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (float& v : picture.data) {
            v = unit(random);
        }
        // The picture is converted to NCHW for the network but kept in NHWC for the direct
        // computation.
        net.net.setInput(toBlob(picture), net.inputName);

        // The operator's computed inputs and its output, as the network has them.
        std::vector<int32_t> wanted;
        // Absent operands (negative indices), constant tensors and the outputs of DEQUANTIZE are
        // skipped because reference reads them from the file; everything else must come from the
        // network.
        for (const int32_t in : op.inputs) {
            const bool constant =
                in < 0 || model.isConstant(in) ||
                std::any_of(model.operators().begin(), model.operators().end(),
                            [in](const TfliteOperator& o) {
                                return o.op() == TfliteOp::Dequantize && o.outputs.at(0) == in;
                            });
            if (!constant) {
                wanted.push_back(in);
            }
        }
        // The operator's output goes last, so it can be split off after the forward pass.
        wanted.push_back(op.outputs.at(0));
        std::vector<std::string> names;
        for (const int32_t t : wanted) {
            // The model input is not a layer output, so it is not requested; its values are the
            // picture itself.
            if (t != modelInput) {
                names.push_back(model.tensor(t).name);
            }
        }
        std::vector<cv::Mat> blobs;
        // The blobs come back in the order of names.
        net.net.forward(blobs, names);
        QCOMPARE(blobs.size(), names.size());

        std::vector<Values> values;
        std::size_t next = 0;
        for (const int32_t t : wanted) {
            // next advances only for requested tensors, which keeps blobs aligned with wanted when
            // the model input is among the inputs.
            values.push_back(t == modelInput ? picture : fromNet(blobs[next++], shapeOf(model, t)));
            QVERIFY2(!values.back().data.empty(),
                     qPrintable(u"tensor %1 has the wrong shape in the network"_s.arg(
                         QString::fromStdString(model.tensor(t).name))));
        }
        // The last value is the network's output of the operator; the rest are its inputs for
        // reference.
        const Values actual = values.back();
        values.pop_back();
        const Values expected = reference(model, op, values);
        QCOMPARE(expected.data.size(), actual.data.size());

        float largest = 0.0f;
        for (const float v : expected.data) {
            largest = std::max(largest, std::abs(v));
        }
        QVERIFY2(largest > 0.0f, "the operator gives only zeros, which would prove nothing");
        // Relative tolerance with a floor of 1e-4. Example: a largest value of 20 allows 0.002,
        // and a largest value of 0.3 still allows 0.0001.
        const float tolerance = 1e-4f * std::max(largest, 1.0f);
        std::size_t worst = 0;
        // Only the single worst element is checked and reported, with both values in the message.
        for (std::size_t i = 0; i < expected.data.size(); ++i) {
            if (std::abs(expected.data[i] - actual.data[i]) >
                std::abs(expected.data[worst] - actual.data[worst])) {
                worst = i;
            }
        }
        QVERIFY2(std::abs(expected.data[worst] - actual.data[worst]) <= tolerance,
                 qPrintable(u"value %1: network %2, direct %3 (tolerance %4)"_s.arg(worst)
                                .arg(actual.data[worst])
                                .arg(expected.data[worst])
                                .arg(tolerance)));
    }

    // Files that are not complete, well-formed models give a TfliteError naming
    // the file, never a crash or another kind of failure.
    void rejectsBrokenFiles_data() {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");

        // The broken files are all derived from the real palm model.
        const QByteArray palm = readAll(modelPath(palmFile));
        // The size check keeps the fixed truncation lengths and the table edits below inside a
        // real model.
        QVERIFY2(palm.size() > 100000, "the palm model is needed to make the broken files");
        const auto size = palm.size();
        // missing=true makes the test point at a path that is never written.
        QTest::newRow("missing file") << true << QByteArray() << u"cannot open model file"_s;
        QTest::newRow("empty file") << false << QByteArray() << u"not a TFLite model"_s;
        QTest::newRow("text file")
            << false << QByteArray("hello, this is no model at all\n") << u"not a TFLite model"_s;
        QTest::newRow("first 4 bytes") << false << palm.left(4) << u"not a TFLite model"_s;
        // Cuts at fixed lengths and at lengths near the end, so each cut lands on a different
        // structure.
        for (const qsizetype n : {qsizetype(8), qsizetype(12), qsizetype(64), qsizetype(4096),
                                  size / 2, size - 200, size - 16, size - 1}) {
            QTest::addRow("first %lld bytes", static_cast<long long>(n))
                << false << palm.left(n) << u"truncated or malformed"_s;
        }

        const FlatTable root = rootTable(palm);
        QByteArray b = palm;
        // The root offset is set beyond the file's size.
        writeU32(b, 0, static_cast<uint32_t>(size) + 16);
        QTest::newRow("root offset past the end") << false << b << u"root table points outside"_s;
        b = palm;
        // Bytes 4 to 7 hold the file identifier.
        std::memcpy(b.data() + 4, "TFL2", 4);
        QTest::newRow("wrong identifier") << false << b << u"no TFL3 identifier"_s;
        b = palm;
        // The root table's offset back to its field table is made huge, so subtracting it lands
        // before the start of the file.
        writeU32(b, root.pos, 0x7ffffff0u);
        QTest::newRow("field table before the start") << false << b << u"field table outside"_s;
        b = palm;
        // A field table size of 3 is odd, but field entries come in 2-byte units.
        writeU16(b, root.vtable, 3);
        QTest::newRow("odd field table size") << false << b << u"malformed field table"_s;
        b = palm;
        // A table size of 2 is smaller than the table's own 4-byte offset header.
        writeU16(b, root.vtable + 2, 2);
        QTest::newRow("table smaller than its header") << false << b << u"runs beyond"_s;
        b = palm;
        // The offset of field 2 (subgraphs) is pushed far past the end of the root table.
        writeU16(b, root.vtable + 4 + 2 * 2, 0xfff0);
        QTest::newRow("subgraphs field outside its table")
            << false << b << u"lies outside its table"_s;
        b = palm;
        // The subgraphs field's own offset is made to point past the end of the file.
        writeU32(b, root.field(palm, 2), 0xfffffff0u);
        QTest::newRow("subgraphs offset past the end") << false << b << u"points outside"_s;
        b = palm;
        // follow(1) lands on the operator-code vector, whose first u32 is its count.
        writeU32(b, root.follow(palm, 1), 0x7fffffffu);
        QTest::newRow("operator code count past the end") << false << b << u"runs beyond"_s;
        b = palm;
        // follow(4) lands on the buffer vector's count.
        writeU32(b, root.follow(palm, 4), 0x40000000u);
        QTest::newRow("buffer count past the end") << false << b << u"runs beyond"_s;

        // Operator code 1 of the palm model is PRELU in both the old 8-bit field
        // and the 32-bit one; the larger of the two counts.
        const FlatTable prelu = operatorCode(palm, 1);
        b = palm;
        // Field 3 is the 32-bit code; 97 is expected to be reported as unsupported.
        writeU32(b, prelu.field(palm, 3), 97);
        QTest::newRow("32-bit code of an unsupported operator")
            << false << b << u"unsupported operator BUILTIN_97"_s;
        b = palm;
        // Field 0 is the 8-bit code; both fields are set to 9 so the importer must reject that
        // operator's use.
        b[prelu.field(palm, 0)] = 9;
        writeU32(b, prelu.field(palm, 3), 9);
        QTest::newRow("both codes FULLY_CONNECTED instead of PRELU")
            << false << b << u"FULLY_CONNECTED is supported with"_s;
    }
    void rejectsBrokenFiles() {
        QFETCH(bool, missing);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // Every row writes the same scratch name, overwriting the previous row's file.
        const QString path = missing ? _scratch.filePath(u"no-such-model.tflite"_s)
                                     : writeScratch(u"broken.tflite"_s, content);
        QVERIFY(!path.isEmpty());
        try {
            TfliteImporter::create(path.toStdString());
            // Reached only if create returns, meaning the file was accepted.
            QFAIL("the broken file was accepted");
        } catch (const TfliteError& e) {
            const QString what = QString::fromUtf8(e.what());
            // The message must name both the file path and the expected fault.
            QVERIFY2(what.contains(path) && what.contains(message), qPrintable(what));
        } catch (const std::exception& e) {
            QFAIL(qPrintable(u"wrong kind of error: "_s + QString::fromUtf8(e.what())));
        }
    }

    // The same model with one of its codes changed in ways the reader must
    // resolve: the old 8-bit field alone (older files) or the 32-bit field alone.
    void readsEitherOperatorCodeField_data() {
        QTest::addColumn<int>("deprecatedCode");
        QTest::addColumn<int>("builtinCode");
        // 54 is the code later expected for PRELU; a 0 in one field leaves the other field to
        // decide.
        QTest::newRow("8-bit field only") << 54 << 0;
        QTest::newRow("32-bit field only") << 0 << 54;
        QTest::newRow("both fields") << 54 << 54;
    }
    void readsEitherOperatorCodeField() {
        QFETCH(int, deprecatedCode);
        QFETCH(int, builtinCode);
        QByteArray b = readAll(modelPath(palmFile));
        QVERIFY(!b.isEmpty());
        const FlatTable prelu = operatorCode(b, 1);
        // Field 0 is a single byte, so only the low byte of the code is stored.
        b[prelu.field(b, 0)] = static_cast<char>(deprecatedCode);
        writeU32(b, prelu.field(b, 3), static_cast<uint32_t>(builtinCode));
        // fromBytes takes the name used in messages instead of a path.
        const TfliteModel model =
            TfliteModel::fromBytes(std::vector<uint8_t>(b.begin(), b.end()), "edited palm model");
        const auto index = findOperator(model, TfliteOp::Prelu, 0);
        QVERIFY(index);
        // The resolved code must be the larger of the two fields, which is 54 in every row.
        QCOMPARE(model.operators()[*index].builtinCode, 54);
        const ImportedNet net = TfliteImporter::create(model, "edited palm model");
        // The edited model must still import fully, with the palm detector's two outputs.
        QCOMPARE(net.outputNames.size(), std::size_t(2));
    }

    // Random damage to the model's tables: either a clean TfliteError or a
    // model that still reads; never a crash or another exception.
    void randomDamageIsCaught() {
        const QByteArray palm = readAll(modelPath(palmFile));
        QVERIFY(!palm.isEmpty());
        // The tables sit at both ends of the file, the weights in between.
        const qsizetype window = 64 * 1024;
        // A fixed seed makes the 300 rounds repeat exactly.
        std::mt19937 random(99);
        int rejected = 0;
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes(palm.begin(), palm.end());
            // Rounds cycle through 1, 2, 3 and 4 flipped bits.
            const int flips = 1 + round % 4;
            for (int i = 0; i < flips; ++i) {
                const auto offset = static_cast<qsizetype>(random() % window);
                // The offset is counted from the start or from the end with equal chance.
                const auto pos = random() % 2 == 0 ? offset : palm.size() - 1 - offset;
                bytes[static_cast<std::size_t>(pos)] ^= static_cast<uint8_t>(1u << (random() % 8));
            }
            try {
                const TfliteModel model = TfliteModel::fromBytes(std::move(bytes), "damaged");
                // Only every 20th round, 15 of the 300, also goes through the importer.
                if (round % 20 == 0) {
                    TfliteImporter::create(model, "damaged");
                }
            } catch (const TfliteError&) {
                ++rejected;
            } catch (const std::exception& e) {
                QFAIL(qPrintable(u"round %1: wrong kind of error: "_s.arg(round) +
                                 QString::fromUtf8(e.what())));
            }
        }
        // At least one damaged copy must be caught, or the reader checks nothing.
        QVERIFY2(rejected > 0, "no damage was noticed at all");
    }

    void halfPrecisionValues_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<float>("value");
        QTest::newRow("one") << 0x3c00 << 1.0f;
        QTest::newRow("minus two") << 0xc000 << -2.0f;
        QTest::newRow("largest") << 0x7bff << 65504.0f;
        QTest::newRow("smallest normal") << 0x0400 << 6.103515625e-05f;
        QTest::newRow("smallest subnormal") << 0x0001 << 5.960464477539063e-08f;
        QTest::newRow("largest subnormal") << 0x03ff << 6.097555160522461e-05f;
        QTest::newRow("negative zero") << 0x8000 << -0.0f;
        QTest::newRow("infinity") << 0x7c00 << INFINITY;
    }
    // Checks the model's own half-to-float conversion, separate from OpenCV's.
    void halfPrecisionValues() {
        QFETCH(int, bits);
        QFETCH(float, value);
        const float got = TfliteModel::halfToFloat(static_cast<uint16_t>(bits));
        QCOMPARE(got, value);
        // The sign bit is compared separately because -0.0 and 0.0 compare equal.
        QCOMPARE(std::signbit(got), std::signbit(value));
    }
};

KITEWAVE_TEST_MAIN(TestTfliteImport)
#include "test_tflite_import.moc"
