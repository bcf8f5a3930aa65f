/*
 * Copies a video file while putting a spherical metadata box into its video tracks. The input is
 * parsed into a box tree, the tracks under moov are changed in memory, and the tree is then saved
 * to the output. The input stream stays open throughout, as both the track check and the save read
 * from it. A failed save removes the output again.
 */
#include "spatialmedia.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "constants.h"
#include "logger.h"
#include "mpeg4container.h"

namespace {

// The UUID of the Spherical Video V1 box.
const char kSphericalUuid[] = "\xff\xcc\x82\x63\xf8\x55\x4a\x93\x88\x14\x58\x7a\x02\x52\x1f\xdd";

QByteArray sphericalDocument()
{
    return QByteArray(SphericalXmlHead) + SphericalXmlFixedProperties + SphericalXmlTail;
}

QString text(const std::string& path)
{
    return QString::fromStdString(path);
}

// The same file under two names (or one name twice): writing the output would
// truncate the input while it is being read.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The handler type of a "hdlr" box: 4 bytes after its version, flags and pre-defined field.
uint32_t handlerType(std::istream& in, const Box& hdlr)
{
    // Cleared before the seek, since an earlier failed read would make it do nothing, and again
    // after the read so that a short box does not disturb later readers.
    in.clear();
    in.seekg(std::streamoff(hdlr.contentStart() + 8));
    const uint32_t type = BoxIO::read32(in);
    in.clear();
    return type;
}

bool isVideoTrack(std::istream& in, const Container& track)
{
    for (Box* mdia : track.children(fourCC("mdia"))) {
        if (mdia->type() != Box::ContainerKind)
            continue;
        for (Box* hdlr : static_cast<Container*>(mdia)->children(fourCC("hdlr"))) {
            if (handlerType(in, *hdlr) == fourCC("vide"))
                return true;
        }
    }
    return false;
}

// Old uuid boxes go from every track that is a container, at any depth, but only video tracks get
// the new one. Removal comes first, or it would take the new box as well.
void markVideoTracks(std::istream& in, Container& moov)
{
    // The explicit length of 16 leaves out the terminating zero of the string literal.
    const QByteArray contents = QByteArray(kSphericalUuid, 16) + sphericalDocument();
    for (Box* box : moov.children(fourCC("trak"))) {
        if (box->type() != Box::ContainerKind)
            continue;
        auto* track = static_cast<Container*>(box);
        track->remove(fourCC("uuid"));
        if (isVideoTrack(in, *track))
            track->add(std::unique_ptr<Box>(Box::create(fourCC("uuid"), contents)));
    }
}

}

bool SpatialMedia::injectSpherical(const std::string& inPath, const std::string& outPath)
{
    if (sameFile(inPath, outPath)) {
        LOG_ERROR() << "Error, the output" << text(outPath) << "is the input file.";
        return false;
    }
    // Opened at its end because the loader takes the stream position as the file size.
    std::ifstream in(inPath, std::ios::binary | std::ios::ate);
    if (!in) {
        LOG_ERROR().noquote() << "Error \"" << text(inPath) << "\" does not exist or do not have permission.";
        return false;
    }
    std::unique_ptr<Mpeg4Container> root = Mpeg4Container::load(in);
    if (!root) {
        LOG_ERROR() << "Error, file could not be opened.";
        return false;
    }
    if (Container* moov = root->moovBox())
        markVideoTracks(in, *moov);
    else
        LOG_ERROR() << "Error failed to insert spherical data";
    LOG_INFO() << "Saved spatial media metadata";

    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        LOG_ERROR().noquote() << "Error file: \"" << text(outPath) << "\" could not create or do not have permission.";
        return false;
    }
    const bool saved = root->save(in, out, 0);
    // Closing flushes what is still buffered, so a full disk may show only here; fail() is
    // therefore asked after it.
    out.close();
    if (!saved || out.fail()) {
        // A cut-short copy must not pass for a good one.
        LOG_ERROR() << "Error, failed to write" << text(outPath);
        // Only a regular file is removed; an output path naming a device, for example, is left in
        // place.
        if (QFileInfo(text(outPath)).isFile())
            QFile::remove(text(outPath));
        return false;
    }
    return true;
}
