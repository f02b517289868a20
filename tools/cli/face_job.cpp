/*
 * Runs the face jobs: a template made from the faces in two pictures, or a list of the faces in
 * one. Each step returns a Refusal, and the first one that refuses ends the job and is passed up
 * unchanged. LoadModel() comes first, then SearchPicture() reads a picture and finds its faces,
 * and FaceOf() chooses one of them; one loaded model serves both pictures.
 */
#include "face_job.h"

#include <QFile>
#include <cstdio>

#include "cli_output.h"
#include "face_landmarks.h"
#include "face_template.h"
#include "job_io.h"

namespace {

Refusal LoadModel(const JobOptions& opt, FaceModel& model) {
    if (!FaceSupportBuilt()) return Refuse(ExitRefused, {}, MsgNoFaceSupport);
    const QString path =
        opt.model.isEmpty() ? QString(DefaultFaceModelPath) : QFile::decodeName(opt.model);
    if (model.Load(path)) return {};
    return Refuse(ExitRefused, {}, model.Error());
}

// The faces of one picture, read with its orientation applied.
Refusal SearchPicture(const QByteArray& name, const JobOptions& opt, const FaceModel& model,
                      QImage& picture, FaceSearch& search) {
    ArgPath path(name);
    if (Refusal refused = LoadInput(path, opt, picture); refused.Refused()) return refused;
    // Finding no face is not an error at this point: the list is just empty. FaceOf() leaves that
    // to ChooseFace(), and ListFaces() refuses it after its loop.
    search = FindFaces(picture, model);
    if (!search.error.isEmpty()) return Refuse(ExitRefused, path.Shown(), search.error);
    return {};
}

Refusal FaceOf(const QByteArray& name, const JobOptions& opt, const FaceModel& model, QSize& size,
               FaceLandmarks& landmarks) {
    QImage picture;
    FaceSearch search;
    if (Refusal refused = SearchPicture(name, opt, model, picture, search); refused.Refused())
        return refused;
    const QString shown = ArgPath(name).Shown();
    const FaceChoice choice = ChooseFace(search.faces, static_cast<int>(opt.face));
    if (!choice.face) return Refuse(ExitRefused, shown, choice.error);
    if (search.faces.size() > 1 && !opt.quiet)
        Say(QString("%1: %2 faces found; using %3")
                .arg(shown)
                .arg(search.faces.size())
                .arg(opt.face ? QString("face %1 from the left").arg(opt.face)
                              : QString("the largest (--face K chooses another)")));
    if (choice.face->clampedLandmarks > 0 && !opt.quiet)
        Say(QString("%1: %2 landmarks lay outside the picture and were moved to its edge")
                .arg(shown)
                .arg(choice.face->clampedLandmarks));
    // The outputs are set only here, after the last refusal, so a refused call leaves them as they
    // were.
    size = picture.size();
    landmarks = choice.face->landmarks;
    return {};
}

}  // namespace

// first is the index of the first picture in the operands, and first + 1 must exist too. The work
// area is taken from the first picture's size. If saving the template fails, made is already
// filled but the refusal is returned.
Refusal MakeFaceTemplate(CommandLine& line, TemplateData& made, std::size_t first) {
    const JobOptions& opt = line.opt;
    FaceModel model;
    if (Refusal refused = LoadModel(opt, model); refused.Refused()) return refused;
    QSize size0, size1;
    FaceLandmarks landmarks0{}, landmarks1{};
    if (Refusal refused = FaceOf(line.operands[first], opt, model, size0, landmarks0);
        refused.Refused())
        return refused;
    if (Refusal refused = FaceOf(line.operands[first + 1], opt, model, size1, landmarks1);
        refused.Refused())
        return refused;
    made = FaceTemplate(landmarks0, landmarks1, size0, opt.withFrame);
    if (opt.saveTemplate.isEmpty()) return {};
    return WriteTemplate(opt.saveTemplate, made);
}

Refusal WriteFaceTemplate(CommandLine& line) {
    // Checked before the model is loaded and the pictures are searched, so a refused output name
    // costs no work. The line must hold three operands by now.
    if (Refusal refused = TemplateOutput(line.operands[2]); refused.Refused()) return refused;
    TemplateData made;
    if (Refusal refused = MakeFaceTemplate(line, made); refused.Refused()) return refused;
    return WriteTemplate(line.operands[2], made);
}

Refusal ListFaces(CommandLine& line) {
    if (line.operands.size() != 1)
        return Refuse(
            ExitUsage, {},
            QString("--list takes one PICTURE, got %1 file names").arg(line.operands.size()));
    FaceModel model;
    if (Refusal refused = LoadModel(line.opt, model); refused.Refused()) return refused;
    QImage picture;
    FaceSearch search;
    if (Refusal refused = SearchPicture(line.operands[0], line.opt, model, picture, search);
        refused.Refused())
        return refused;
    // One row for each face: its number from 1, left, top, width, height and confidence, as in "1
    // 120 80 200 210 0.987".
    for (std::size_t i = 0; i < search.faces.size(); ++i) {
        const QRect box = search.faces[i].box;
        std::printf("%zu %d %d %d %d %.3f\n", i + 1, box.left(), box.top(), box.width(),
                    box.height(), search.faces[i].confidence);
    }
    std::fflush(stdout);
    if (search.faces.empty())
        return Refuse(ExitRefused, ArgPath(line.operands[0]).Shown(), MsgNoFace);
    return {};
}
