#pragma once
// A headless screen with one 3D stage of 800 x 600 (viewport centred) for
// the 3D decor tests, and the box checks of the internal errors.

#include <gtest/gtest.h>

#include <string>

#include "core/Error.h"
#include "decor/HeadlessStage.h"
#include "platform/MessageBox.h"
#include "render3d/Node3D.h"
#include "render3d/Stage3D.h"

class Stage3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    stage_ = static_cast<Stage3D*>(screen_.Add("S", new Stage3D(0, 0, 0, 800, 600, 400, 300)));
  }
  // Inserts d live at path below the stage ("a/b": b below a).
  template <typename D>
  D* Add(const std::string& path, D* d) {
    screen_.Add("S/" + path, d);
    return d;
  }
  // Runs fn and expects the internal-error box of file and line.
  template <typename F>
  void ExpectInternalError(F fn, int file, int line) {
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    EXPECT_THROW(fn(), CException_Internal);
    const std::string code = "-" + std::to_string(file) + "-" + std::to_string(line) + " ";
    bool found = false;
    for (const std::string& box : platform::RecordedBoxes())
      if (box.find("Internal Error") != std::string::npos && box.find(code) != std::string::npos) found = true;
    EXPECT_TRUE(found) << "no box with " << code;
  }
  HeadlessStage screen_;
  Stage3D* stage_ = nullptr;
};
