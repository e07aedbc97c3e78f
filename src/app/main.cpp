#include <csignal>
#include <cstdlib>
#include <span>
#include <vector>

#include "app/HeapTuning.h"
#include "app/Role.h"
#include "app/RunApplication.h"
#include "platform/linux/ocr/TesseractTextRecognizer.h"
#include "platform/linux/system/ParentDeath.h"
#include "platform/linux/system/QtImageCodec.h"
#include "platform/linux/system/StderrLog.h"
#include "semantic/IndexHelperProcess.h"
#include "semantic/IndexHelperProtocol.h"
#include "semantic/ModelLoadCheck.h"

namespace {

// The index helper role: no interface and no display, only the request loop.
int runIndexHelper(const std::vector<std::string>& paths) {
    // First of all: a helper must never go on working for an application that
    // has ended (a large picture keeps it busy for minutes).
    if (!quillark::endWithParent(std::getenv(quillark::kParentPidVariable))) {
        return 1;  // it ended before this could start: nobody will ask anything
    }
    quillark::StderrLog log;
    quillark::TesseractTextRecognizer recognizer;
    const quillark::QtImageCodec codec;
    return quillark::IndexHelperProcess::runHelper(
        paths, recognizer, quillark::IndexHelperProcess::defaultImageEmbedderFactory(log), &codec);
}

// The model check role: loads one text model file and says whether it loaded.
int runModelCheck(const std::vector<std::string>& arguments) {
    if (!quillark::endWithParent(std::getenv(quillark::kParentPidVariable))) {
        return 1;
    }
    quillark::StderrLog log;
    return quillark::ModelLoadCheck::runChild(arguments, log);
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the user's file-size limit (ulimit -f) would end the
    // process; ignored, it fails with EFBIG, which capture treats as a full
    // disk: the copy waits and everything stored stays.
    std::signal(SIGXFSZ, SIG_IGN);
    const quillark::Role role = quillark::chooseRole(std::span<char* const>(argv, argc));
    if (role.kind == quillark::Role::Kind::indexHelper) {
        return runIndexHelper(role.helperArguments);
    }
    if (role.kind == quillark::Role::Kind::modelCheck) {
        return runModelCheck(role.helperArguments);
    }
    quillark::HeapTuning::apply();
    return quillark::runApplication(argc, argv);
}
