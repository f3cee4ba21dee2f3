#pragma once

#include "services/hands/tflite_model.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <map>
#include <string>
#include <vector>

// A TFLite model rebuilt as an OpenCV network. The network takes one NCHW float
// blob (1 x channels x height x width); 4-D tensors are NCHW inside the network,
// tensors of other ranks keep the model's own layout.
struct ImportedNet {
    cv::dnn::Net net;
    std::string inputName;
    // Width and height of the model's input.
    cv::Size inputSize;
    int inputChannels = 0;
    // The model's outputs in file order: the names to pass to Net::forward, and
    // the shapes the network gives them.
    std::vector<std::string> outputNames;
    std::vector<std::vector<int>> outputShapes;
};

// The folder holding palm_detection_full.tflite and hand_landmark_full.tflite:
// $KITEWAVE_HAND_MODELS when set, otherwise the folder the build was configured
// with (where scripts/fetch-hand-models.sh caches them).
std::string handModelFolder();

// Builds a cv::dnn::Net from a float TFLite model (fp16 weights allowed). Knows
// the operators of the hand models: DEQUANTIZE, CONV_2D, DEPTHWISE_CONV_2D, ADD,
// PRELU, MAX_POOL_2D, PAD, RESIZE_BILINEAR, RESHAPE, CONCATENATION, MEAN,
// FULLY_CONNECTED and LOGISTIC. Each model tensor computed by the network is
// the output of a layer named after the tensor.
class TfliteImporter {
public:
    // Throws TfliteError for a missing, truncated or malformed file and for an
    // operator or layout it does not support.
    static ImportedNet create(const std::string& path);
    static ImportedNet create(const TfliteModel& model, const std::string& origin);

private:
    struct Pin {
        int layer = 0;
        int output = 0;
    };

    TfliteImporter(const TfliteModel& model, std::string origin);

    ImportedNet build();
    void addOperator(std::size_t index, const TfliteOperator& op);

    void addConvolution(const TfliteOperator& op, bool depthwise);
    void addPool(const TfliteOperator& op);
    void addAdd(const TfliteOperator& op);
    void addPrelu(const TfliteOperator& op);
    void addPad(const TfliteOperator& op);
    void addResize(const TfliteOperator& op);
    void addReshape(const TfliteOperator& op);
    void addConcatenation(const TfliteOperator& op);
    void addMean(const TfliteOperator& op);
    void addFullyConnected(const TfliteOperator& op);
    void addLogistic(const TfliteOperator& op);
    void addDequantize(const TfliteOperator& op);

    // Adds a layer fed by `inputs` and returns its id.
    int addLayer(const std::string& name, const std::string& type, cv::dnn::LayerParams& params,
                 const std::vector<Pin>& inputs);
    // Adds the fused activation (if any) after `pin` and records the result as `tensor`.
    void finish(int32_t tensor, Pin pin, TfliteActivation activation);
    // The name of the layer producing `tensor` (before or after its activation).
    std::string layerName(int32_t tensor, bool hasActivation) const;
    void setProduced(int32_t tensor, Pin pin);

    Pin input(int32_t tensor) const;
    std::vector<float> constant(int32_t tensor) const;
    std::vector<int32_t> constantInts(int32_t tensor) const;
    const std::vector<int32_t>& shape(int32_t tensor) const;
    int32_t operand(const TfliteOperator& op, std::size_t index, bool output = false) const;

    [[noreturn]] void fail(const std::string& what) const;

    const TfliteModel& _model;
    std::string _origin;
    std::size_t _current = 0;
    cv::dnn::Net _net;
    std::map<int32_t, Pin> _produced;
    std::map<int32_t, std::vector<float>> _dequantized;
    std::map<std::string, int> _usedNames;
};
