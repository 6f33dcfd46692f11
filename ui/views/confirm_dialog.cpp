/*
 * Answers a yes-or-no question with a QMessageBox made for each call, opened without blocking and
 * deleted once closed; the answer runs from its finished signal.
 */
#include "ui/views/confirm_dialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace kv::views {

void MessageBoxConfirm::ask(const QString& title, const QString& text,
                            std::function<void(bool)> answer) {
  auto* box = new QMessageBox(QMessageBox::Question, title, text,
                              QMessageBox::Yes | QMessageBox::No, parent_.data());
  box->setTextFormat(Qt::PlainText);
  box->button(QMessageBox::Yes)->setText(QStringLiteral("是"));
  box->button(QMessageBox::No)->setText(QStringLiteral("否"));
  // With "否" as both default and escape button, Enter and Escape answer no.
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (parent_) box->setWindowModality(Qt::WindowModal);
  QObject::connect(box, &QMessageBox::finished, box, [answer = std::move(answer)](int result) {
    // Any result other than Yes, including closing the window, answers false.
    answer(result == QMessageBox::Yes);
  });
  box->open();
}

}  // namespace kv::views
