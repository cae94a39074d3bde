// The idea-submit window: a message of the user, posted to the product's forum.
#pragma once

#include <QWidget>
#include <memory>

class QRadioButton;

namespace Ui {
class Tforumsubmit;
}

namespace quorin {

class Tforumsubmit : public QWidget {
  Q_OBJECT

 public:
  explicit Tforumsubmit(QWidget* parent = nullptr);
  ~Tforumsubmit() override;

  int ForumNumber = -1;

  void FormCreate();
  bool SubmitEnabled() const;

 public slots:
  void capbetterClick();
  void topicChange();
  void CancelClick();
  void subbutClick();

 private:
  std::unique_ptr<Ui::Tforumsubmit> ui_;
};

}  // namespace quorin
