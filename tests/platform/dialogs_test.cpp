/*
 * Checks how questions are answered with no dialogs installed, and with a test implementation that
 * TScopedDialogs puts in and takes out again.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

// Gives answers that differ from those given without an implementation, so a reply shows who was
// asked: the default text "d" comes back as "d!".
class Answering : public TDialogs {
 public:
  bool InputBox(const std::string&, const std::string&, const std::string& defaultText, std::string& text) override {
    text = defaultText + "!";
    return true;
  }
  int MessageBox(const std::string&, const std::string&, int) override { return mrYes; }
};

TEST(DialogsTest, WithoutAnImplementationEveryQuestionIsCancelled) {
  // A cancelled InputBox must leave the caller's text as it was.
  std::string text = "kept";
  EXPECT_FALSE(Dialogs().InputBox("c", "p", "d", text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(Dialogs().MessageBox("t", "c", mbYesNo), mrNo);
  EXPECT_EQ(Dialogs().MessageBox("t", "c", mbOKCancel), mrCancel);
  EXPECT_EQ(Dialogs().MessageBox("t", "c", mbOK), mrOK);
}

TEST(DialogsTest, ScopedDialogsAnswerAndArePutBack) {
  Answering answering;
  {
    TScopedDialogs scoped(answering);
    std::string text;
    EXPECT_TRUE(Dialogs().InputBox("c", "p", "d", text));
    EXPECT_EQ(text, "d!");
    EXPECT_EQ(Dialogs().MessageBox("t", "c", mbYesNo), mrYes);
  }
  EXPECT_EQ(Dialogs().MessageBox("t", "c", mbYesNo), mrNo);
}

}  // namespace
}  // namespace quorin
