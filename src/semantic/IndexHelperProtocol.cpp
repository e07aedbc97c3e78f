#include "semantic/IndexHelperProtocol.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "semantic/EmbedError.h"

namespace quillark {

namespace {

using Json = nlohmann::json;
// Written with single-precision numbers, so each float is printed in the
// shortest form that reads back to the same float.
using FloatJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                       std::uint64_t, float>;

std::string dumpCompact(const FloatJson& object) {
    std::string dumped;
    try {
        dumped = object.dump(-1, ' ', false, nlohmann::detail::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        throw EmbedError(std::string("The message can't be encoded: ") + e.what());
    }
    // A slash only ever occurs inside a string in compact JSON.
    std::string escaped;
    escaped.reserve(dumped.size());
    for (char c : dumped) {
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

Json parseObject(std::string_view line, const char* what) {
    Json parsed;
    try {
        parsed = Json::parse(line);
    } catch (const nlohmann::json::exception& e) {
        throw EmbedError(std::string(what) + " is not valid JSON: " + e.what());
    }
    if (!parsed.is_object()) {
        throw EmbedError(std::string(what) + " is not a JSON object");
    }
    return parsed;
}

std::optional<std::string> optionalString(const Json& object, const char* key, const char* what) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw EmbedError(std::string(what) + " has a \"" + key + "\" that is not a string");
    }
    return it->get<std::string>();
}

std::optional<std::vector<float>> optionalVector(const Json& object, const char* what) {
    auto it = object.find("vector");
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_array()) {
        throw EmbedError(std::string(what) + " has a \"vector\" that is not a list of numbers");
    }
    std::vector<float> values;
    values.reserve(it->size());
    for (const Json& element : *it) {
        if (!element.is_number()) {
            throw EmbedError(std::string(what) + " has a \"vector\" that is not a list of numbers");
        }
        const double value = element.get<double>();
        // From half an ulp above the largest float on, the value rounds to
        // infinity as a float.
        constexpr double kFloatOverflow = 0x1.ffffffp127;
        if (!std::isfinite(value) || std::fabs(value) >= kFloatOverflow) {
            throw EmbedError(std::string(what) +
                             " has a \"vector\" with a number that is not finite");
        }
        values.push_back(static_cast<float>(value));
    }
    return values;
}

}  // namespace

std::string encodeRequest(const IndexHelperRequest& request) {
    FloatJson object = FloatJson::object();
    object["op"] = request.op;
    object["path"] = request.path;
    return dumpCompact(object);
}

std::string encodeResponse(const IndexHelperResponse& response) {
    FloatJson object = FloatJson::object();
    if (response.text) {
        object["text"] = *response.text;
    }
    if (response.vector) {
        FloatJson values = FloatJson::array();
        for (float value : *response.vector) {
            if (!std::isfinite(value)) {
                throw EmbedError("The message can't be encoded: a number is not finite");
            }
            values.push_back(value);
        }
        object["vector"] = std::move(values);
    }
    if (response.error) {
        object["error"] = *response.error;
    }
    return dumpCompact(object);
}

IndexHelperRequest decodeRequest(std::string_view line) {
    const char* what = "The request";
    Json object = parseObject(line, what);
    IndexHelperRequest request;
    for (const char* key : {"op", "path"}) {
        auto it = object.find(key);
        if (it == object.end()) {
            throw EmbedError(std::string(what) + " has no \"" + key + "\"");
        }
        if (!it->is_string()) {
            throw EmbedError(std::string(what) + " has a \"" + key + "\" that is not a string");
        }
    }
    request.op = object["op"].get<std::string>();
    request.path = object["path"].get<std::string>();
    return request;
}

IndexHelperResponse decodeResponse(std::string_view line) {
    const char* what = "The index helper's reply";
    Json object = parseObject(line, what);
    IndexHelperResponse response;
    response.text = optionalString(object, "text", what);
    response.vector = optionalVector(object, what);
    response.error = optionalString(object, "error", what);
    return response;
}

}  // namespace quillark
