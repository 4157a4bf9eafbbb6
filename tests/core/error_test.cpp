/*
 * Pins the texts, order and side effects of the error boxes and the exceptions that follow them.
 * No real box appears: the platform layer records each as caption, bar and text, and takes answers
 * from a queue that the test fills beforehand. The flags that silence questions or mark a fatal
 * error outlive a single call, so the fixture clears them before each test. Further tests cover
 * the exception family, the application registry, the program identity and the copy of each box on
 * standard error.
 */
#include <gtest/gtest.h>

#include "CoreTestUtil.h"
#include "core/AppRegistry.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Pack.h"
#include "core/Path.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

using platform::BoxAnswer;

namespace {

class ErrorBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
  }
  // A test's hook may capture its locals by reference, so it must not outlive the test.
  void TearDown() override { SetFatalErrorRepaintHook(nullptr); }
};

// The whole question ShowLoadError asks for the arguments 20345, 17 and 111. The last one is
// printed as eight hex digits, so 111 becomes 0000006F.
const char kLoadQuestion[] =
    "ファイルを開けません\n\n次のような原因が考えられます\n"
    "・構成ファイルの一部が存在しないか、または壊れている\n"
    "・ハードウェア(ハードディスクやメモリ)に異常がある\n"
    "・特殊な常駐プログラムが実行されている\n"
    "・フォルダ名に特殊な文字が使用されている\n\n"
    "付属のファイル診断ツールを使用して構成ファイルの診断を行ってください\n"
    "構成ファイルに破損が見つかった場合は、お手数ですがゲームの再インストールをお願い致します\n"
    "問題が解決しない場合は以下のエラーコードをサポートまでご報告ください\n\n"
    "Code: KX05-1.0-20345-17 [0000006F]\n\n"
    "この種類のエラーを一時的に次回以降報告しないようにして処理を続行しますか？\n"
    "続行した場合、予期しないエラーが発生する可能性があります";

TEST_F(ErrorBoxes, FatalReportShowsCodeLineAndThrowsInternal) {
  int repaints = 0;
  SetFatalErrorRepaintHook([&] { ++repaints; });
  ASSERT_EQ(GetMainWindowHandle(), nullptr);  // no application: no owner window, still works
  try {
    ReportFatalError(10108, 72, 5, "FileI/O Error", "ファイル処理中に不正な処理を行いました");
    FAIL() << "must not return";
  } catch (const CException_Internal& e) {
    // The text went into the box; the exception itself carries none and serves to unwind.
    EXPECT_EQ(e.Message(), "");
    EXPECT_EQ(e.GetName(), "InternalException");
  }
  EXPECT_TRUE(IsFatalErrorShown());
  EXPECT_EQ(repaints, 1);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Sorvane - FileI/O Error|ファイル処理中に不正な処理を行いました\n"
            "以下のエラーコードをサポートまでご報告ください\n\n"
            "Code: KX05-1.0-10108-72 [00000005]\n\n"
            "処理の続行が不可能なためプログラムを強制終了します");
}

TEST_F(ErrorBoxes, ErrorCodeFormatsFullWidthHex) {
  EXPECT_EQ(FormatErrorCode(10108, 72, 5), "Code: KX05-1.0-10108-72 [00000005]");
  EXPECT_EQ(FormatErrorCode(80001, 3, 0xDEADBEEFu), "Code: KX05-1.0-80001-3 [DEADBEEF]");
  // The double dash is the separator followed by the minus sign of -1.
  EXPECT_EQ(FormatErrorCode(1, -1, 0), "Code: KX05-1.0-1--1 [00000000]");
}

TEST_F(ErrorBoxes, LoadErrorYesSilencesLaterQuestionsButNotTheExitVariant) {
  // Yes means carry on and stop asking about this kind of error.
  platform::QueueBoxAnswer(BoxAnswer::Yes);
  ShowLoadError(20345, 17, 111);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string("Sorvane - Load Error|") + kLoadQuestion);
  EXPECT_FALSE(IsFatalErrorShown());

  // No answer is queued here. If the box were shown, the missing answer would count as No and the
  // call would throw.
  ShowLoadError(1, 2, 3);  // silenced
  EXPECT_EQ(platform::RecordedBoxes().size(), 1u);

  // This variant asks nothing, so the Yes given above neither hides its box nor keeps it from
  // throwing.
  EXPECT_THROW(ShowLoadErrorAndExit(10108, 99, 0x1003), CException_Internal);
  boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The exit text says 欠損 where the question says 破損, so the two wordings must be kept apart.
  EXPECT_NE(boxes[1].find("構成ファイルに欠損が見つかった場合は"), std::string::npos);
  // Right after the code line comes the closing notice instead of the question about continuing.
  EXPECT_NE(boxes[1].find("Code: KX05-1.0-10108-99 [00001003]\n\n処理の続行が不可能なためプログラムを強制終了します"),
            std::string::npos);
  EXPECT_EQ(boxes[1].rfind("Sorvane - Load Error|ファイルを開けません", 0), 0u);
  EXPECT_TRUE(IsFatalErrorShown());
}

TEST_F(ErrorBoxes, AnsweringNoOrNoAnswerEndsTheProgram) {
  for (BoxAnswer answer : {BoxAnswer::No, BoxAnswer::None}) {
    // The previous pass ends with a Yes that silences load errors; without this reset the next
    // question would not appear and nothing would throw.
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::QueueBoxAnswer(answer);
    EXPECT_THROW(ShowLoadError(20345, 17, 111), CException_Internal);
    auto boxes = platform::RecordedBoxes();
    // The question comes first, then a second box with just the closing notice.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Sorvane - Load Error|処理の続行が不可能なためプログラムを強制終了します");
    EXPECT_TRUE(IsFatalErrorShown());
    // Not silenced: the next question is asked again.
    platform::QueueBoxAnswer(BoxAnswer::Yes);
    ShowLoadError(1, 1, 0);
    EXPECT_EQ(platform::RecordedBoxes().size(), 3u);
  }
}

TEST_F(ErrorBoxes, InfiniteLoopHasItsOwnFlagAndTexts) {
  // One answer is enough for both calls, because the second shows no box.
  platform::QueueBoxAnswer(BoxAnswer::Yes);
  ShowInfiniteLoopError(20100, 500, 0);
  ShowInfiniteLoopError(20100, 500, 0);  // silenced
  platform::QueueBoxAnswer(BoxAnswer::No);
  EXPECT_THROW(ShowLoadError(20100, 501, 0), CException_Internal);  // its own flag still clear
  auto boxes = platform::RecordedBoxes();
  // One box from the infinite loop question, then two from the load error: its question and the
  // closing notice.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0],
            "Sorvane - InfiniteLoop Error|処理が無限ループに陥った可能性があります\n\n"
            "コンピュータに高い負荷が生じた場合にもこのエラーが表示されることがあります\n"
            "問題が解決しない場合は以下のエラーコードをサポートまでご報告ください\n\n"
            "Code: KX05-1.0-20100-500 [00000000]\n\n"
            "この種類のエラーを一時的に次回以降報告しないようにして処理を続行しますか？\n"
            "続行した場合、フリーズまたは予期しないエラーが発生する可能性があります");

  // Needed because the Yes above still silences this kind of error.
  ResetErrorFlagsForTesting();
  platform::ClearRecordedBoxes();
  platform::QueueBoxAnswer(BoxAnswer::No);
  EXPECT_THROW(ShowInfiniteLoopError(20100, 500, 0), CException_Internal);
  boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "Sorvane - InfiniteLoop Error|処理の続行が不可能なためプログラムを強制終了します");
}

TEST_F(ErrorBoxes, LongMessagesAreCutNotOverrun) {
  std::string message(40000, 'x');
  EXPECT_THROW(ReportFatalError(10000, 1, 0, "Internal Error", message), CException_Internal);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The limit of 32767 applies to the box text alone; caption and bar are counted on top of it.
  EXPECT_EQ(boxes[0].size(), std::string("Sorvane - Internal Error|").size() + 32767);
}

TEST(Exceptions, FamilyNamesCopiesAndCatchByBase) {
  struct Case {
    // A reference to the base, so GetName is asked through CException without slicing the object.
    const CException& e;
    const char* name;
  };
  CException_IO io("read failed");
  CException_Internal internal;
  CException_Movie movie("m");
  CException_Operate op("o");
  CException_Variant var("v");
  const Case cases[] = {{io, "IOException"}, {internal, "InternalException"}, {movie, "MovieException"},
                        {op, "OperateException"}, {var, "VariantException"}};
  for (const Case& c : cases) EXPECT_EQ(c.e.GetName(), c.name);
  CException_IO copy = io;
  EXPECT_EQ(copy.Message(), "read failed");
  try {
    throw CException_Operate("bad operand");
  } catch (const CException& e) {
    EXPECT_EQ(e.GetName(), "OperateException");
    EXPECT_EQ(e.Message(), "bad operand");
  }
  // A handler for std::exception does not catch this family; callers have to name CException or
  // one of its derived types.
  static_assert(!std::is_base_of_v<std::exception, CException>);
}

TEST(SystemErrors, TextOfAnErrno) {
  // 2 is ENOENT, and the text is the system's own wording for it.
  EXPECT_EQ(SystemErrorText(2), "No such file or directory");
}

TEST(AppRegistry, NullOutsideTheRun) {
  EXPECT_EQ(GetApplication(), nullptr);
  EXPECT_EQ(GetMainWindowHandle(), nullptr);
  int window = 0;
  // The pointer is compared but never dereferenced, so the address of a local will do.
  auto* app = reinterpret_cast<ApplicationBase*>(&window);  // stands for the application object
  SetApplication(app, &window);
  EXPECT_EQ(GetApplication(), app);
  EXPECT_EQ(GetMainWindowHandle(), &window);
  ClearApplication();
  EXPECT_EQ(GetApplication(), nullptr);
  EXPECT_EQ(GetMainWindowHandle(), nullptr);
}

}  // namespace

// A companion program names itself in every box: the caption prefix and the
// code line change together, for the fatal, load, save and data boxes alike.
TEST_F(ErrorBoxes, TheProgramsIdentityNamesEveryBox) {
  SetErrorBoxIdentity("Sorvane 設定ツール - ", "KX05.C-1.0");
  // SetUp does not put the identity back, and the other tests expect these values. A destructor
  // restores them even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() { SetErrorBoxIdentity("Sorvane - ", "KX05-1.0"); }
  } restore;
  EXPECT_EQ(FormatErrorCode(7, 58, 0), "Code: KX05.C-1.0-7-58 [00000000]");
  EXPECT_THROW(ReportFatalError(7, 58, 0, "Sintax Error", "m"), CException_Internal);
  EXPECT_THROW(ShowLoadErrorAndExit(7, 20, 2), CException_Internal);
  // The fixture does not call this reset. A save error silenced earlier would leave three boxes
  // instead of four.
  ResetSaveErrorSuppressionForTesting();
  // The save box is the only one of these four calls that asks a question.
  platform::QueueBoxAnswer(BoxAnswer::No);
  ShowSaveError(1, 64, 13, Path("/x/Config.ini"));
  ShowDataError(1, 66, 5, Path("/x/SVConfig.ini"));
  const auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  const char* captions[] = {"Sintax Error|", "Load Error|", "Save Error|", "Data Error|"};
  const char* codes[] = {"Code: KX05.C-1.0-7-58 [00000000]", "Code: KX05.C-1.0-7-20 [00000002]",
                         "Code: KX05.C-1.0-1-64 [0000000D]", "Code: KX05.C-1.0-1-66 [00000005]"};
  for (size_t i = 0; i < boxes.size(); ++i) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(boxes[i].rfind(std::string("Sorvane 設定ツール - ") + captions[i], 0), 0u) << boxes[i];
    EXPECT_NE(boxes[i].find(codes[i]), std::string::npos) << boxes[i];
    // The default code is not a substring of the new one, since .C stands between KX05 and the
    // dash, so a match here would mean the old identity leaked through.
    EXPECT_EQ(boxes[i].find("KX05-1.0"), std::string::npos) << boxes[i];
  }
}

namespace {
// Text compiled as CP932 (the engine's narrow literals), as UTF-8.
std::string Utf8(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }
}  // namespace

// The boxes keep their texts, which do not name the file; each also goes to
// standard error with the native path of the file it concerns: for a
// "Load Error" the file the file layer failed to open (and the pack it was
// looked for in), for a fatal box the script or definition being read.
TEST_F(ErrorBoxes, BoxesGoToStandardErrorWithTheirFilesNativePath) {
  const std::string native = coretest::ScratchFolderNative("boxfiles");
  // Wipes what an earlier run left behind, so that the file is sure to be missing.
  ASSERT_EQ(std::system(("rm -rf '" + native + "' && mkdir -p '" + native + "'").c_str()), 0);
  SetBaseDirectory(platform::EnginePathFromNative(native) + "\\");
  ClearPackIndex();

  File missing;
  // The failed open is what supplies the file name for the report: ShowLoadErrorAndExit receives
  // numbers only.
  const int32_t code = missing.OpenRead(Path("Nothing\\Title.txt"), false);
  ASSERT_NE(code, 0);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(ShowLoadErrorAndExit(10108, 5, static_cast<uint32_t>(code)), CException_Internal);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Sorvane - Load Error\n" + Utf8("ファイルを開けません") + "\n", 0), 0u) << err;
  // The folder name picks the pack, in lower case: Nothing\Title.txt is looked for in nothing.dat.
  EXPECT_NE(err.find("\nfile: " + native + "/Nothing/Title.txt (in " + native + "/nothing.dat)\n"), std::string::npos)
      << err;
  // The box itself does not name it.
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_EQ(platform::RecordedBoxes()[0].find("Title.txt"), std::string::npos);

  ResetErrorFlagsForTesting();
  ::testing::internal::CaptureStderr();
  {
    // Names the file for fatal boxes until the block ends. EXPECT_THROW catches inside the block,
    // so the scope is still alive while the box is reported.
    const ErrorFileScope reading(Path("Script\\a.txt"));
    EXPECT_THROW(ReportFatalError(20545, 70, 0, "Sintax Error", "スクリプト解析中に不正な処理を行いました"),
                 CException_Internal);
  }
  EXPECT_THROW(ReportInternalError(3, 4), CException_Internal);
  err = ::testing::internal::GetCapturedStderr();
  const std::string sintax = "Sorvane - Sintax Error\n" + Utf8("スクリプト解析中に不正な処理を行いました") + "\n";
  EXPECT_EQ(err.rfind(sintax, 0), 0u) << err;
  EXPECT_NE(err.find("Code: KX05-1.0-20545-70 [00000000]"), std::string::npos) << err;
  EXPECT_NE(err.find("\nfile: " + native + "/Script/a.txt\n"), std::string::npos) << err;
  // Outside the scope a fatal box names no file.
  const size_t internal = err.find("Sorvane - Internal Error\n");
  ASSERT_NE(internal, std::string::npos) << err;
  // Searched from the second box onward, because the same capture also holds the first box with
  // its file line.
  EXPECT_EQ(err.find("file: ", internal), std::string::npos) << err;
}
