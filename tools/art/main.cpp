// quillbox_art <dir>   writes every picture, at every scale, and skin/Mask2.bin under <dir>
#include "drawing/windowregion.h"
#include "tools/art/artpaint.h"
#include "tools/art/artset.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

// Writes each picture as its name, the scale suffix and ".png", creating subfolders as needed, and
// stops at the first failure. The mask always goes to the same path, so a later scale overwrites
// an earlier one.
bool writeResources(const art::ArtSet& set, qreal scale, const QDir& dir) {
  for (const auto& [name, picture] : set.pictures) {
    const QString path = dir.filePath(name + art::scaleSuffix(scale) + ".png");
    if (!QDir().mkpath(QFileInfo(path).path()) || !art::savePng(picture.image, path, picture.withAlpha)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return false;
    }
  }
  // An empty region means no mask file is written.
  if (set.region.empty()) return true;
  QFile mask(dir.filePath(QStringLiteral("skin/Mask2.bin")));
  if (!mask.open(QIODevice::WriteOnly) || mask.write(buildMask2(set.region)) < 0) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(mask.fileName()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  // Bad usage exits with 2; a failed write exits with 1.
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: quillbox_art <dir>\n");
    return 2;
  }
  // Each scale is rendered and written in turn, and a failure skips the remaining scales.
  for (const qreal scale : art::kArtScales) {
    if (!writeResources(art::renderArt(scale), scale, QDir(args[0]))) return 1;
  }
  return 0;
}
