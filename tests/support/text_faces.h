#pragma once
// Which faces a window's texts are drawn in, for checks that Chinese text gets Chinese glyph
// forms: a CJK font collection holds one face per region, and some characters (直, 关, 陪) are
// drawn differently in each.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLabel>
#include <QRawFont>
#include <QRegularExpression>
#include <QStringList>
#include <QTextLayout>
#include <QWidget>

#include "ui/style/style.h"

namespace kv::test {

struct HanFaces {
  int texts = 0;       // labels and buttons holding Han characters
  QStringList others;  // "name: text -> faces" of each drawn in any face but the expected one
};

// The program's default font for the length of a test.
struct ProgramFont {
  ProgramFont() { style::useChineseDefaultFont(); }
  ~ProgramFont() { QGuiApplication::setFont(saved); }
  ProgramFont(const ProgramFont&) = delete;
  ProgramFont& operator=(const ProgramFont&) = delete;
  QFont saved = QGuiApplication::font();
};

// Shows `window` and lays out the Han characters of every label and button in its own font.
inline HanFaces hanFacesOf(QWidget* window, const QString& expected) {
  window->show();
  QCoreApplication::processEvents();
  HanFaces out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    // Digits, marks and emoji may come from other faces.
    text.remove(QRegularExpression(QStringLiteral("[^\\x{4e00}-\\x{9fff}]")));
    if (text.isEmpty()) continue;
    ++out.texts;
    w->ensurePolished();
    QTextLayout layout(text, w->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns())
      if (!faces.contains(run.rawFont().familyName())) faces << run.rawFont().familyName();
    if (faces != QStringList{expected})
      out.others << w->objectName() + QStringLiteral(": ") + text + QStringLiteral(" -> ") +
                        faces.join(QLatin1Char(','));
  }
  return out;
}

}  // namespace kv::test
