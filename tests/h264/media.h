// Reads the test streams: units with 4-byte start codes (x264's 3-byte ones widened), and raw pictures.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace h264test {

inline std::string mediaPath(const std::string& name)
{
    return std::string(H264_MEDIA_DIR) + "/" + name;
}

inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each unit of an Annex B file behind 00 00 00 01.
inline std::vector<std::vector<uint8_t>> readUnits(const std::string& path)
{
    const std::vector<uint8_t> data = readFile(path);
    std::vector<size_t> starts; // first byte behind each start code
    for (size_t i = 0; i + 3 <= data.size(); ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            starts.push_back(i + 3);
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : data.size();
        while (end > starts[k] && data[end - 1] == 0)
            --end;
        std::vector<uint8_t> unit = {0, 0, 0, 1};
        unit.insert(unit.end(), data.begin() + starts[k], data.begin() + end);
        units.push_back(unit);
    }
    return units;
}

inline std::vector<uint8_t> joinUnits(const std::vector<std::vector<uint8_t>>& units)
{
    std::vector<uint8_t> out;
    for (const auto& u : units)
        out.insert(out.end(), u.begin(), u.end());
    return out;
}

} // namespace h264test
