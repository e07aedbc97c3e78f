#pragma once

namespace quillark {

// While it lives, every OpenMP team started on this process runs on one
// thread. Tesseract starts teams for its recurrent layers that gain it no
// wall time on screenshot-sized lines but cost half again the CPU: their
// threads spin at every barrier. The process's thread limit, set for the
// embedder's teams, stays as it is; the previous setting comes back at the
// end.
class OpenMpOneThread {
  public:
    OpenMpOneThread();
    ~OpenMpOneThread();
    OpenMpOneThread(const OpenMpOneThread&) = delete;
    OpenMpOneThread& operator=(const OpenMpOneThread&) = delete;

  private:
    int previousLevels_;
};

}  // namespace quillark
