// Two views of one record pass: the run's writers and a listing beside
// them, each given every record as it would be alone.
#pragma once

#include <cstddef>

#include "pipeline/record_pass.h"

namespace talsift {

class ViewPair final : public RecordView {
 public:
  ViewPair(RecordView& first, RecordView& second) : first_(first), second_(second) {}

  void Prepare(std::size_t chunks) override {
    first_.Prepare(chunks);
    second_.Prepare(chunks);
  }
  void StartChunk(std::size_t index) override {
    first_.StartChunk(index);
    second_.StartChunk(index);
  }
  void Judged(std::size_t index, const JudgedRecord& record) override {
    first_.Judged(index, record);
    second_.Judged(index, record);
  }
  void Settled(std::size_t index, const ChunkOutcome& outcome) override {
    first_.Settled(index, outcome);
    second_.Settled(index, outcome);
  }
  // On the writer's thread or the pass's own only where both may be.
  bool SettlesOnTheWriter() const override { return first_.SettlesOnTheWriter() && second_.SettlesOnTheWriter(); }
  bool WritesOnThePassThread() const override {
    return first_.WritesOnThePassThread() && second_.WritesOnThePassThread();
  }
  void Taken(std::size_t index) override {
    first_.Taken(index);
    second_.Taken(index);
  }
  // The first writes first: the rest of a long line is its to read. The
  // second writes in lane 0 alone, after the first's; the first's other
  // lanes are its own.
  void Write(std::size_t index, LineReader& in) override {
    first_.Write(index, in);
    second_.Write(index, in);
  }
  unsigned WriteLanes() const override { return first_.WriteLanes(); }
  void WriteLane(unsigned lane, std::size_t index) override { first_.WriteLane(lane, index); }

 private:
  RecordView& first_;
  RecordView& second_;
};

}  // namespace talsift
