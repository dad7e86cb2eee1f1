/*
 * Hands the files of a capture to one background thread that writes them in the order they were
 * queued. StartOutput fills the shared CaptureOutput and starts the thread; the write functions
 * wrap their data into jobs, which Queue adds and WriterLoop takes out. The lock guards the queue
 * and the closing flag, while the error, the file list and the video handle belong to the thread
 * until FinishOutput has joined it. RemoveOutput has to come after that.
 */
#include "tools/capture/capture_output.h"

#include <cstdio>
#include <utility>

#include "tools/framesource/whole_file.h"
#include "tools/video/y4m_writer.h"

namespace {

// Jobs that may wait for the writer: enough to ride out a slow one, few enough that the
// pictures they hold stay small.
constexpr size_t kWaitingJobs = 8;

// The number is padded to at least three digits: frame 7 gives frame-007.png, frame 1000 gives
// frame-1000.png.
std::string FrameName(int frame, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%03d.%s", frame, extension);
  return name;
}

void WriterLoop(CaptureOutput& output) {
  std::unique_lock<std::mutex> guard(output.lock);
  for (;;) {
    // Closing alone does not end the loop: jobs still waiting are taken first, and the thread
    // returns once the queue is empty.
    output.changed.wait(guard, [&] { return output.closing || !output.waiting.empty(); });
    if (output.waiting.empty()) return;
    OutputJob job = std::move(output.waiting.front());
    output.waiting.pop_front();
    // Queue waits on the same condition variable for room, so it has to be woken as soon as a job
    // leaves.
    output.changed.notify_all();
    // The job runs without the lock, so the capture can queue more while a file is being written.
    // After a failure the jobs are still taken out but dropped, which keeps Queue from blocking
    // forever.
    guard.unlock();
    // Only this thread reads or writes the error and the files until the writer has ended.
    if (output.error.empty()) job(output, &output.error);
    guard.lock();
  }
}

void Queue(CaptureOutput& output, OutputJob job) {
  // Without a folder there is no writer thread to empty the queue, so jobs are dropped here;
  // otherwise the ninth call would wait forever.
  if (!Writing(output)) return;
  std::unique_lock<std::mutex> guard(output.lock);
  output.changed.wait(guard, [&] { return output.waiting.size() < kWaitingJobs; });
  output.waiting.push_back(std::move(job));
  output.changed.notify_all();
}

std::string VideoPath(const CaptureOutput& output) { return (output.folder / VideoFileName(output.video)).string(); }
std::string TemporaryY4mPath(const CaptureOutput& output) { return VideoPath(output) + ".part"; }

bool OpenVideo(CaptureOutput& output, std::string* error) {
  // The frame rate is rate / scale, with the interval in 100-ns units as the scale: 333333 gives
  // about 30 frames a second.
  const uint32_t rate = 10000000, scale = static_cast<uint32_t>(output.frameInterval);
  if (output.video == VideoFile::avi) {
    AviVideoFormat format;
    static const char kBiRgb[4] = {0, 0, 0, 0};  // no handler; BI_RGB
    format.width = output.width;
    format.height = output.height;
    format.fourcc = kBiRgb;
    format.bitCount = 24;
    // Three bytes a pixel without row padding: 320 x 240 gives 230400 bytes.
    format.sizeImage = static_cast<uint32_t>(output.width * output.height * 3);
    format.rate = rate;
    format.scale = scale;
    return OpenAviWriter(&output.avi, VideoPath(output), format, error);
  }
  output.y4m = std::fopen(TemporaryY4mPath(output).c_str(), "wb");
  // If the header fails the file stays open here; FinishOutput's last CloseVideo call closes and
  // removes it.
  if (output.y4m == nullptr || !WriteY4mHeader(output.y4m, output.width, output.height, rate, scale)) {
    *error = "cannot write " + VideoPath(output);
    return false;
  }
  return true;
}

bool AddVideoFrame(CaptureOutput& output, const std::vector<uint8_t>& sample, std::string* error) {
  if (output.video == VideoFile::avi) return AddAviFrame(&output.avi, sample.data(), sample.size(), error);
  if (WriteY4mFrame(output.y4m, sample.data(), output.width, output.height)) return true;
  *error = "cannot write " + VideoPath(output);
  return false;
}

// After the last frame: the index (AVI) or the stream closed, and the file put in place; a
// file not finished goes.
bool CloseVideo(CaptureOutput& output, bool finish, std::string* error) {
  if (output.video == VideoFile::avi) {
    if (!finish) return true;  // the writer leaves no file behind
    return FinishAviWriter(&output.avi, error);
  }
  if (output.y4m == nullptr) return !finish;
  // fclose flushes what is still buffered, so a failure here means the stream is incomplete and
  // must not get its final name.
  const bool closed = std::fclose(output.y4m) == 0;
  output.y4m = nullptr;
  std::error_code ec;
  if (finish && closed) {
    std::filesystem::rename(TemporaryY4mPath(output), VideoPath(output), ec);
    if (!ec) return true;
  }
  // Reached when the stream was given up, the close failed or the rename failed; in each case the
  // temporary file is removed.
  std::filesystem::remove(TemporaryY4mPath(output), ec);
  if (finish) *error = "cannot write " + VideoPath(output);
  return false;
}

}  // namespace

const char* VideoFileName(VideoFile video) { return video == VideoFile::avi ? "capture.avi" : "capture.y4m"; }

void StartOutput(CaptureOutput& output, const std::string& folder, std::vector<std::string>* files, VideoFile video,
                 int width, int height, int64_t frameInterval) {
  output.folder = folder;
  output.files = files;
  output.video = video;
  output.width = width;
  output.height = height;
  output.frameInterval = frameInterval;
  if (!Writing(output)) return;
  output.writer = std::thread(WriterLoop, std::ref(output));
  // Queued before any frame can be, so the video file is open by the time the first frame job
  // runs.
  if (video != VideoFile::none) Queue(output, OpenVideo);
}

bool Writing(const CaptureOutput& output) { return !output.folder.empty(); }

void WriteOutputFile(CaptureOutput& output, const std::string& name, OutputWrite write) {
  // The name joins the list only after its file was written, so RemoveOutput does not touch a file
  // that failed. The list is changed on the writer thread; callers must not read it before
  // FinishOutput.
  Queue(output, [name, write = std::move(write)](CaptureOutput& o, std::string* error) {
    if (!WriteFileWhole((o.folder / name).string(), write, error)) return false;
    o.files->push_back(name);
    return true;
  });
}

void WriteFramePicture(CaptureOutput& output, int frame, Picture picture) {
  WriteOutputFile(output, FrameName(frame, "png"),
                  [picture = std::move(picture)](const std::string& path, std::string* message) {
                    return SavePngFast(path, picture, message);
                  });
}

void WriteVideoFrame(CaptureOutput& output, const uint8_t* sample, size_t size) {
  // The sample is copied because the job runs later, when the caller may have reused its buffer.
  Queue(output, [bytes = std::vector<uint8_t>(sample, sample + size)](CaptureOutput& o, std::string* error) {
    return AddVideoFrame(o, bytes, error);
  });
}

void WriteFrameSample(CaptureOutput& output, int frame, const uint8_t* sample, size_t size) {
  const std::string name = FrameName(frame, "kwj6");
  // The job gets the temporary path, so the final path is kept for the error message.
  const std::filesystem::path shown = output.folder / name;
  WriteOutputFile(output, name, [bytes = std::vector<uint8_t>(sample, sample + size), shown](const std::string& path,
                                                                                          std::string* message) {
    if (WriteBytes(path, bytes)) return true;
    *message = "cannot write " + shown.string();
    return false;
  });
}

void CopyIntoOutput(CaptureOutput& output, const std::string& hostPath, const std::string& name) {
  const std::filesystem::path shown = output.folder / name;
  WriteOutputFile(output, name, [hostPath, shown](const std::string& path, std::string* message) {
    std::error_code copyError;
    std::filesystem::copy_file(hostPath, path, std::filesystem::copy_options::overwrite_existing, copyError);
    if (copyError) *message = "cannot write " + shown.string() + ": " + copyError.message();
    return !copyError;
  });
}

void FinishOutput(CaptureOutput& output) {
  // False when the writer was never started or is already joined, so the destructor's call after
  // an explicit FinishOutput does nothing.
  if (!output.writer.joinable()) return;
  if (output.video != VideoFile::none) {
    Queue(output, [](CaptureOutput& o, std::string* error) {
      if (!CloseVideo(o, true, error)) return false;
      o.files->push_back(VideoFileName(o.video));
      return true;
    });
  }
  {
    std::lock_guard<std::mutex> guard(output.lock);
    // Set after the closing video job was queued, and under the lock, so the writer cannot miss
    // the change between testing its condition and going to sleep.
    output.closing = true;
  }
  output.changed.notify_all();
  output.writer.join();
  // A video file that a failure left unfinished goes.
  std::string ignored;
  if (output.video != VideoFile::none) CloseVideo(output, false, &ignored);
}

CaptureOutput::~CaptureOutput() { FinishOutput(*this); }

void RemoveOutput(CaptureOutput& output) {
  std::error_code ec;
  for (const std::string& name : *output.files) std::filesystem::remove(output.folder / name, ec);
  output.files->clear();
}
