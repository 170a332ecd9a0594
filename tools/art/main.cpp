// quillbox_art <dir>            writes every picture and skin/Mask2.bin under <dir>
// quillbox_art --preview <dir>  writes skin.png and art-sheet.png into <dir>
#include "artPaint.h"
#include "artSet.h"
#include "preview.h"
#include "regionData.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

bool writeResources(const art::ArtSet& set, const QDir& dir) {
  for (const auto& [name, picture] : set.pictures) {
    const QString path = dir.filePath(name + ".png");
    if (!QDir().mkpath(QFileInfo(path).path()) || !art::savePng(picture.image, path, picture.withAlpha)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return false;
    }
  }
  QFile mask(dir.filePath(QStringLiteral("skin/Mask2.bin")));
  if (!mask.open(QIODevice::WriteOnly) || mask.write(art::mask2Payload(set.region)) < 0) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(mask.fileName()));
    return false;
  }
  return true;
}

bool writePreview(const art::ArtSet& set, const QDir& dir) {
  return QDir().mkpath(dir.path()) && art::windowPreview(set).save(dir.filePath(QStringLiteral("skin.png"))) &&
         art::artSheet(set).save(dir.filePath(QStringLiteral("art-sheet.png")));
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  const bool preview = args.size() == 2 && args[0] == QLatin1String("--preview");
  if (!preview && args.size() != 1) {
    std::fprintf(stderr, "usage: quillbox_art <dir> | --preview <dir>\n");
    return 2;
  }
  const art::ArtSet set = art::renderArt();
  const bool ok = preview ? writePreview(set, QDir(args[1])) : writeResources(set, QDir(args[0]));
  return ok ? 0 : 1;
}
