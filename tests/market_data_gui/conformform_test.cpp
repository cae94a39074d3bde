/*
 * Asks questions through the dialog's real widgets and checks the answer that comes back.
 * AskQuestion returns only after the dialog has ended, so the test acts from inside OnShown. There
 * it copies the texts on display and then clicks a button or rejects the form.
 */
#include "market_data/forms/conformform.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <string>

namespace quorin {
namespace {

TEST(ConformFormTest, AnswersTheQuestionWithTheClickedButton) {
  struct Case {
    const char* button;
    bool expected;
  };
  // A null button stands for closing the dialog without a click, which must count as a refusal.
  const Case cases[] = {{"FlatButton1", true}, {"FlatButton2", false}, {nullptr, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.button ? k.button : "closed");
    Tconform conform;
    TConformForm view;
    conform.SetView(&view);
    std::string shownCaption, shownText, first, second;
    // Starts as true so that the check below fails if OnShown never ran.
    bool linesVisible = true;
    view.OnShown = [&](TConformForm& form) {
      shownCaption = form.windowTitle().toStdString();
      shownText = form.findChild<QLabel*>("custtext")->text().toStdString();
      first = form.findChild<QPushButton*>("FlatButton1")->text().toStdString();
      second = form.findChild<QPushButton*>("FlatButton2")->text().toStdString();
      linesVisible = form.findChild<QLabel*>("Label1")->isVisible();
      if (k.button)
        form.findChild<QPushButton*>(k.button)->click();
      else
        form.reject();
    };
    EXPECT_EQ(conform.AskQuestion("Startup Database Update", "Update now?", "&Auto Update", "&No"), k.expected);
    EXPECT_EQ(shownCaption, "Startup Database Update");
    EXPECT_EQ(shownText, "Update now?");
    EXPECT_EQ(first, "&Auto Update");
    EXPECT_EQ(second, "&No");
    EXPECT_FALSE(linesVisible);
    EXPECT_FALSE(conform.Visible());
  }
}

}  // namespace
}  // namespace quorin
