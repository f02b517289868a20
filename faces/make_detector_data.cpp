// Writes dlib's frontal face detector, serialized without compression, as a C++ source
// file. dlib keeps the detector compressed, and unpacking it takes about a second at
// every start; the plain copy is read in milliseconds. It is made from the dlib the
// build uses, so it is always that dlib's detector.
//
//   make_detector_data OUTPUT.cpp

#include <dlib/image_processing/frontal_face_detector.h>

#include <cstdio>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_detector_data OUTPUT.cpp\n");
        return 1;
    }
    std::ostringstream bytes;
    dlib::serialize(dlib::get_frontal_face_detector(), bytes);
    const std::string data = bytes.str();

    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Made by make_detector_data from dlib's frontal face detector.\n"
                 "#include <cstddef>\n"
                 "extern const unsigned char FrontalFaceDetectorData[];\n"
                 "extern const std::size_t FrontalFaceDetectorSize;\n"
                 "const std::size_t FrontalFaceDetectorSize = %zu;\n"
                 "const unsigned char FrontalFaceDetectorData[] = {",
                 data.size());
    for (size_t i = 0; i < data.size(); ++i)
        std::fprintf(out, "%s%u,", i % 24 ? "" : "\n",
                     unsigned(static_cast<unsigned char>(data[i])));
    std::fprintf(out, "\n};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
