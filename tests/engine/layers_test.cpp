// The engine's files read bottom-up: each includes only files listed before its own
// module below (and a source file its own module's header), so that no file depends,
// even through others, on a file that depends on it.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The modules of engine/, lowest first: a header and the files that implement it.
const std::vector<std::vector<std::string>> Layers = {
    // Raster and geometry, and the small helpers beside them.
    {"numeric.h"},
    {"cstring_util.h", "cstring_util.cpp"},
    {"parse_real.h", "parse_real.cpp"},
    {"strict_number.h", "strict_number.cpp"},
    {"geometry.h", "geometry.cpp"},
    {"raster.h", "raster.cpp"},
    {"large_buffer.h", "large_buffer.cpp"},
    // Weights and sampling.
    {"proposal.h"},
    {"pow_bound.h", "pow_bound.cpp"},
    {"weight_power_any.h"},
    {"weight_power.h", "weight_power.cpp"},
    {"weight_power_any_avx2.h"},
    {"weight_power_any_avx512.h"},
    {"weight_power_avx512.h"},
    {"sample.h"},
    {"colour_lanes.h"},
    // The kernels.
    {"row_kernels.h", "row_kernels.cpp", "row_kernels_plain.cpp", "row_kernels_avx2.cpp",
     "row_kernels_avx512.cpp"},
    {"row_tiles.h", "row_tiles_avx2.cpp", "row_tiles_avx512.cpp"},
    // The warp.
    {"row_runner.h", "row_runner.cpp"},
    {"warp.h", "warp.cpp"},
    {"warp_command.h", "warp_command.cpp"},
    // What the command line computes about lines and frames, over the warp's work areas.
    {"line_scale.h", "line_scale.cpp"},
    {"line_moments.h", "line_moments.cpp"},
    {"dissolve.h", "dissolve.cpp"},
    {"folds.h", "folds.cpp"},
};

std::vector<std::string> QuotedIncludes(const std::filesystem::path& file) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::ifstream in(file);
    std::vector<std::string> names;
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, include)) names.push_back(m[1]);
    return names;
}

}  // namespace

TEST(EngineLayers, EveryFileIncludesOnlyFilesBelowIt) {
    std::map<std::string, std::size_t> layerOf;
    for (std::size_t i = 0; i < Layers.size(); ++i)
        for (const std::string& name : Layers[i]) layerOf[name] = i;

    std::set<std::string> seen;
    for (const auto& entry : std::filesystem::directory_iterator(LINTROPE_ENGINE_DIR)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        seen.insert(name);
        const auto own = layerOf.find(name);
        if (own == layerOf.end()) {
            ADD_FAILURE() << name << " has no place in the layers of this test";
            continue;
        }
        for (const std::string& included : QuotedIncludes(entry.path())) {
            const auto other = layerOf.find(included);
            ASSERT_NE(other, layerOf.end())
                << name << " includes " << included << ", which is not an engine file";
            // Below, or the header of its own module (a module has one header).
            const bool below = other->second < own->second;
            const bool ownHeader = other->second == own->second && included != name &&
                                   included.ends_with(".h") && name.ends_with(".cpp");
            EXPECT_TRUE(below || ownHeader)
                << name << " includes " << included << ", which does not lie below it";
        }
    }
    for (const auto& [name, layer] : layerOf)
        EXPECT_TRUE(seen.count(name)) << name << " is listed but not in engine/";
}
