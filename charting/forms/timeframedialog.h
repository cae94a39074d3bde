// The timeframe dialog: the user ticks the timeframes at which a table's stocks are to be
// downloaded. Created once and kept, so the ticks carry over; TimeframeChoices always equals
// them, however the dialog is closed.
#pragma once

#include <QDialog>
#include <memory>

class QListWidgetItem;

namespace Ui {
class Ttimeframedialog;
}

namespace quorin {

class Ttimeframedialog : public QDialog {
  Q_OBJECT

 public:
  explicit Ttimeframedialog(QWidget* parent = nullptr);
  ~Ttimeframedialog() override;

  Ui::Ttimeframedialog& Form() { return *ui; }

 public slots:
  void FormCreate();
  void TimeFrameBoxClickCheck(QListWidgetItem* item);

 private:
  std::unique_ptr<Ui::Ttimeframedialog> ui;
};

}  // namespace quorin
