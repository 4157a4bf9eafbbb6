#pragma once
// Source-file ids and report lines of the scenario compiler and its command
// handlers. Every refusal is a fatal box: "Sintax Error" (or "Internal
// Error" / "Script Error" where named) with the source id and line, then
// the exception that ends the compilation.

enum : int {
  kSourceScenarioCompiler = 80096,
  kSourceActionBlock = 80098,
  kSourceFlipBlock = 80099,
  kSourceScenarioGraphics = 80100,
  kSourceScenarioHandlers = 80101,
  kSourceAdventureSubCompiler = 80108,
};

// "Sintax Error" / "スクリプト解析中に不正な処理を行いました".
[[noreturn]] void ScenarioSyntaxError(int sourceFileId, int line);
// "Internal Error" / "内部で不正な処理を行いました".
[[noreturn]] void ScenarioInternalError(int sourceFileId, int line);
// "Script Error" / "スクリプト処理中に不正な処理を行いました".
[[noreturn]] void ScenarioScriptError(int sourceFileId, int line);

// Lines of source 80096: the compiler, line readers and parameter binder.
namespace compiler_line {
enum : int {
  kEmptyFile = 69,            // Internal Error: no file to compile
  kOpenFailed = 114,          // Load Error
  kIncludeOpenFailed = 144,   // Load Error
  // Our own: a file already on the include chain, and a chain deeper than
  // kMaxScenarioIncludeDepth (written down in docs/formats.md).
  kIncludeCycle = 148,
  kIncludeTooDeep = 149,
  // Our own: a command known to a table whose handler nobody installed
  // (Internal Error).
  kHandlerMissing = 150,
  kIncludeFailed = 156,       // Script Error, after the included file's box
  kDashOutsideBlock = 181,
  kBackslashOutsideBody = 185,
  kTextOutsideBody = 190,
  kDirectiveNoHash = 386,
  kDirectiveNoName = 390,
  kIncludeNoString = 397,
  kBasePathNoString = 409,
  kBasePathBackNoString = 426,
  kBasePathCharNoString = 433,
  kBasePathSpriteNoString = 440,
  kBasePathSeNoString = 447,
  kBasePathBgmNoString = 454,
  kBasePathVoiceNoString = 461,
  kBasePathFaceNoString = 468,
  kBasePathMessageNameNoString = 475,
  kBasePathLogNameNoString = 482,
  kCommandNoAt = 492,
  kCommandNoName = 496,
  kCommandTrailingText = 502,
  kCommandRefused = 512,
  kBlockRefused = 526,
  kCommandUnknown = 532,
  kActionNoDash = 549,
  kActionNoName = 553,
  kActionTrailingText = 559,
  kActionRefused = 569,
  kActionUnknown = 578,
  kFlipNoDash = 596,
  kFlipNoName = 600,
  kFlipTrailingText = 606,
  kFlipRefused = 616,
  kFlipUnknown = 624,
  kBodyEmptyLine = 634,
  kBodyAt = 635,
  kBodyDash = 636,
  kBodyStar = 637,
  kBodyBracket = 638,
  kBodyNoText = 663,
  kLabelNoStar = 675,
  kLabelNoName = 680,
  kLabelTrailingText = 683,
  kLabelRepeated = 686,
  kParamNotName = 721,
  kParamNoName = 723,
  kParamNoEquals = 738,
  kParamNoComma = 752,
  kParamList = 766,
  kBindUnknownKey = 813,
  kBindNotBool = 841,
  kBindNotInt = 847,
  kBindNotReal = 853,
  kBindNotPercent = 859,
  kBindNotColor = 865,
  kBindNotString = 871,
  kBindObjectNameNotString = 877,
  kBindFileNotString = 885,
  kBindEasingNotString = 899,
  kBindUnknownEasing = 925,
  kBindBlendNotString = 935,
  kBindUnknownBlend = 940,    // Internal Error
  kBindSamplingNotString = 949,
  kBindUnknownSampling = 956,
  kBindNotCommand = 962,
  kBindRefusedKey = 971,
  kBindBadCode = 975,
};
}  // namespace compiler_line

// Lines of source 80100: object names and the picture, transform and decor
// commands at top level.
namespace graphics_line {
enum : int {
  kNameEmpty = 170,
  kNameCutLead = 183,
  kNameComma = 194,
  kNameStar = 198,
  kNameSpace = 202,
  kNameTab = 206,
  kNameLineEnd = 210,
  kNameOther = 214,
  kDecorNameEmpty = 73,
  kPropagationString = 106,
  kPropagationKind = 127,
  kHitUnknown = 143,
  kBackFileMissing = 258,
  kBackNoDefinition = 265,
  kBackObjKind = 270,  // Internal Error
  kBackEffect = 273,
  kBackTime = 275,
  kCharUnknown = 322,
  kCharFileMissing = 328,
  kCharNoDefinition = 335,
  kCharEffect = 338,
  kCharTime = 340,
  kSpriteFileMissing = 392,
  kSpriteNoDefinition = 399,
  kSpriteEffect = 402,
  kSpriteTime = 404,
  kImageNoPath = 470,
  kFrameShape = 538,
  kFramePart = 553,
  kOutlinePart = 605,
  kOutlineShape = 609,
  kOutlineWidth = 613,
  kOutlineHeight = 614,
  kWindowWidth = 637,
  kWindowHeight = 638,
  kDeleteEffect = 662,
  kDeleteTime = 664,
  kMoveTime = 702,
  kDepthEffect = 733,
  kZoomTime = 766,
  kRotateTime = 796,
  kOpaqueTime = 825,
  kWaitTime = 881,
  kResetFileMissing = 914,
  kResetNoDefinition = 921,
  kResetObjKind = 926,  // Internal Error
  kResetEffect = 929,
  kResetTime = 931,
};
}  // namespace graphics_line

// Lines of source 80098: the action block.
namespace action_line {
enum : int {
  kBackFileMissing = 72,
  kBackNoDefinition = 79,
  kBackObjKind = 84,  // Internal Error
  kBackEffect = 87,
  kBackTime = 89,
  kCharUnknown = 127,
  kCharFileMissing = 133,
  kCharNoDefinition = 140,
  kCharEffect = 143,
  kCharTime = 145,
  kSpriteFileMissing = 188,
  kSpriteNoDefinition = 195,
  kSpriteEffect = 198,
  kSpriteTime = 200,
  kDeleteEffect = 227,
  kDeleteTime = 229,
  kClearEffect = 250,
  kClearTime = 252,
  kMoveTime = 282,
  kZoomTime = 332,
  kRotateTime = 360,
  kOpaqueTime = 388,
  kWaitTime = 407,
  kWaitActionUnknown = 435,
};
}  // namespace action_line

// Lines of source 80099: the flip block.
namespace flip_line {
enum : int {
  kEffect = 38,
  kTime = 40,
  kBackFileMissing = 78,
  kBackNoDefinition = 85,
  kBackObjKind = 90,  // Internal Error
  kCharUnknown = 123,
  kCharFileMissing = 129,
  kCharNoDefinition = 136,
  kSpriteFileMissing = 174,
  kSpriteNoDefinition = 181,
};
}  // namespace flip_line

// Lines of source 80101: the value checks shared by the picture commands
// and the flow, sound, log, message, text, balloon and select commands.
namespace handler_line {
enum : int {
  kDepthValue = 68,
  // flow
  kIfExpression = 100,  // Internal Error
  kOperateExpression = 350,  // Internal Error
  kClearEffect = 849,
  kClearTime = 851,
  // select
  kCaseNoDash = 169,
  kCaseNoName = 173,
  kCaseTrailingText = 179,
  kCaseNotCase = 204,
  // log and message window
  kLogTitleUnknown = 870,
  kLogTextUnknown = 898,
  kMessageBackUnknown = 914,
  // message
  kMessageIdUnknown = 479,
  kMessageVoicesMissing = 485,
  kMessageVoiceNoId = 492,
  kMessageVoiceCount = 494,
  kMessageVoiceMissing = 501,
  kMessageLogNameNoId = 509,
  kMessageLogNameMissing = 515,
  kMessageLogNameMany = 523,
  kMessageLogNameWord = 528,
  kMessageFaceNoId = 535,
  kMessageFaceMissing = 541,
  kMessageFaceMany = 549,
  kMessageFaceUnknown = 559,
  kMessageNameNoId = 568,
  kMessageNameMissing = 574,
  kMessageNameMany = 582,
  kMessageNameWord = 587,
  // text
  kTextIdUnknown = 636,
  kTextVoiceMissing = 644,
  kTextLogNameNoId = 650,
  kTextLogNameMissing = 656,
  kTextLogNameWord = 662,
  // balloon
  kBalloonIdUnknown = 728,
  kBalloonVoiceMissing = 736,
  kBalloonLogNameNoId = 742,
  kBalloonLogNameMissing = 748,
  kBalloonLogNameWord = 754,
  kBalloonShapeKind = 763,
  kBalloonShapeUnknown = 765,
  kBalloonWidthWord = 775,
  kBalloonWidthKind = 778,
  kBalloonHeightWord = 782,
  kBalloonHeightKind = 785,
  kBalloonTailWord = 790,
  kBalloonTailKind = 793,
  kBalloonDepthWord = 798,
  kBalloonDepthKind = 801,
  kBalloonEffect = 804,
  kBalloonRimShape = 808,
  // sound: bgm, se, se_volume, bgm_volume, se_stop, bgm_stop
  kBgmChannel = 947,
  kBgmVolume = 949,
  kBgmPan = 951,
  kBgmFrequency = 953,
  kBgmFileMissing = 967,
  kSeChannel = 1008,
  kSeVolume = 1010,
  kSePan = 1012,
  kSeFrequency = 1014,
  kSeFileMissing = 1028,
  kSeVolumeChannel = 1064,
  kSeVolumeChannelKind = 1073,
  kSeVolumeVolume = 1076,
  kSeVolumeTime = 1078,
  kBgmVolumeChannel = 1106,
  kBgmVolumeChannelKind = 1115,
  kBgmVolumeVolume = 1118,
  kBgmVolumeTime = 1120,
  kSeStopChannel = 1144,
  kSeStopChannelKind = 1153,
  kBgmStopChannel = 1178,
  kBgmStopChannelKind = 1187,
};
}  // namespace handler_line

// Lines of source 80108: the adventure sub-script's compiler (a name its own
// tables know without a handler).
namespace adventure_sub_line {
enum : int {
  kMotionStatement = 53,
  kMethodStatement = 69,
  kConstructorStatement = 85,
  kFunctionStatement = 102,
  kMotionCommand = 121,
  kMethodCommand = 140,
  kConstructorCommand = 158,
};
}  // namespace adventure_sub_line
