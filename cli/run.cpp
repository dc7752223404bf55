// The command-line converter's work: conversions through the converter, reports through the
// library, failures on standard error.
#include "cli/run.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cli/parallel.h"
#include "cli/process.h"
#include "cli/text.h"
#include "zarvo/zarvo.h"

namespace zarvo::cli {
namespace {

// A run that a signal stopped ends as the signal would have ended it, once the whole lines are out.
int finishOutput(Output& out, int status) {
    // Flushing comes first because endAsSignal never returns: whatever was still buffered would be
    // lost with the process. It also lets the next line see a stop that is recorded during this
    // last write.
    out.flush();
    if (const int signal = stopRequested()) endAsSignal(signal);
    // Reached only without a stop request, which outranks a failed write: when the reader of a
    // pipe has gone and SIGPIPE is caught, the run ends by that signal and prints no message.
    if (out.failed()) {
        printError("%s: cannot write the output: %s\n", kProgram, errorText(out.error()).c_str());
        return kExitFailure;
    }
    return status;
}

// The library is called twice: without a buffer to learn the length, then to fill a string one
// character longer, which the resize cuts back to the text.
std::string detectionReport(const zarvo_detection& detection, const char* path, bool json) {
    const zarvo_report_format format = json ? ZARVO_REPORT_JSON : ZARVO_REPORT_PLAIN;
    std::size_t length = 0;
    zarvo_detection_report(&detection, format, path, std::strlen(path), nullptr, 0, &length, nullptr);
    std::string report(length + 1, '\0');
    zarvo_detection_report(&detection, format, path, std::strlen(path), report.data(), report.size(), &length, nullptr);
    report.resize(length);
    return report;
}

}  // namespace

int convertArguments(const ConverterSettings& settings, const std::vector<const char*>& texts, int status) {
    catchStopSignals();
    Output out(standardOutput());
    Converter converter(out, settings);
    for (const char* text : texts) {
        converter.convertText(text);
        // Looked at only between texts, so the text in hand is finished before a stop takes effect
        // and the remaining ones are skipped.
        if (out.failed() || stopRequested()) break;
    }
    return finishOutput(out, status);
}

int convertStandardInput(const ConverterSettings& settings, std::optional<std::size_t> jobs, int status) {
    // Must precede the start of worker threads: on POSIX they inherit the blocked stop signals
    // from this thread, and on Windows this thread is recorded as the one whose reads get
    // cancelled.
    catchStopSignals();
    Output out(standardOutput());
    ParallelLimits limits;
    // With 16 usable processors and no jobs given this is 8, with 4 it is 4; a number given by the
    // caller is not capped here.
    limits.jobs = jobs.value_or(std::min(usableProcessors(), kDefaultJobs));
    int readError;
    std::size_t pipeCapacity = 0;
    if (limits.jobs > 1 && standardInputIsFileOfAtLeast(kParallelThreshold)) {
        // The size check spares a small file the threads; it falls through to the last branch,
        // since the pipe capacity of a regular file is 0.
        readError = convertLinesInParallel(settings, standardInput(), out, limits);
    } else if (limits.jobs > 1 && (pipeCapacity = standardInputPipeCapacity()) > 0) {
        readError = convertPipedLines(settings, standardInput(), out, pipeCapacity, limits);
    } else {
        Converter converter(out, settings);
        readError = convertLines(converter, standardInput());
    }
    if (readError != 0)
        printError("%s: cannot read standard input: %s\n", kProgram, errorText(readError).c_str());
    return finishOutput(out, readError == 0 ? status : kExitFailure);
}

int runCheatJob(const CheatJob& job, const std::vector<const char*>& texts) {
    Output out(standardOutput());
    return finishOutput(out, runCheats(out, job, texts, standardInput()));
}

int runPatchJob(const PatchJob& job) {
    Output out(standardOutput());
    return finishOutput(out, runPatches(out, job));
}

int detectImage(const char* path, bool json) {
    zarvo_detection detection;
    zarvo_error error;
    const zarvo_status status = zarvo_detect_file(path, std::strlen(path), &detection, &error);
    const std::string_view message(error.message, error.message_length);
    // An unknown map still leaves a detection to report, so it goes on to print that report, then
    // the message, and exits with kExitFailure.
    if (status != ZARVO_OK && status != ZARVO_ERROR_UNKNOWN_MAP) {
        reportProblem(path, message);
        return kExitFailure;
    }
    Output out(standardOutput());
    out.put(detectionReport(detection, path, json));
    if (status == ZARVO_ERROR_UNKNOWN_MAP) reportProblem(path, message);
    return finishOutput(out, status == ZARVO_OK ? 0 : kExitFailure);
}

int showText(std::string_view text) {
    Output out(standardOutput());
    out.put(text);
    return finishOutput(out, 0);
}

}  // namespace zarvo::cli
