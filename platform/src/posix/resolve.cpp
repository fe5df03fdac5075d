/*
 * resolve.cpp - OS/2 paths onto host paths: the lookup half, after the
 * lexical half (core/pathlex.cpp) has named the floor and the components.
 *
 * The names are found without regard to ASCII case, as HPFS and JFS do: one
 * stat of the converted path answers for a path that is already exact (the
 * common case, a walk hands back the names the search gave it); only when
 * that fails is the path walked component by component, each tried as
 * written and then by a case-folding scan of its folder.
 */
#include "host.h"
#include "walk/walk.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

/*
 * FoldScan - the entry of sDir whose name differs from sName only in case;
 * of several, the first in name order, which among names equal under folding
 * is the one with the smallest raw bytes.  False when there is none.  The
 * folder's names are kept while it is unchanged (foldcache.cpp), so many
 * missing names in one folder cost one read of it.
 */
static bool FoldScan(const std::string &sDir, const std::string &sName, std::string *psFound)
{
    if (!HostNameHasLetter(sName.c_str()))
        return false;                   /* folding cannot change it */
    return HostFoldLookup(sDir, sName.c_str(), psFound);
}

/*
 * MarkOutside - the entry at sHost was found only through a link that leaves
 * the drive: it counts as missing, and when its folder already lies outside,
 * so does that folder.
 */
static void MarkOutside(const std::string &sFloor, const std::string &sHost, HostPath *pPath)
{
    pPath->fOutside = true;
    pPath->fStat = false;
    pPath->iStatErrno = ENOENT;
    size_t iSlash = sHost.rfind('/');
    if (iSlash != std::string::npos && iSlash > 0 &&
        !HostRealUnder(sFloor, sHost.substr(0, iSlash).c_str()))
        pPath->fParentMissing = true;
}

/*
 * StatInside - the first tier's one look: stat of sHost into *pst, 0 or the
 * errno.  A path that holds no link costs one open of its entry (O_PATH) and
 * its fstat; one that meets a link is resolved in full, and when its end
 * lies outside sFloor, *pfOutside is set and ENOENT returned.
 */
static int StatInside(const std::string &sFloor, const std::string &sHost, struct stat *pst,
                      bool *pfOutside)
{
    int fd = HostOpenNoLinks(sHost.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        int iRet = fstat(fd, pst) == 0 ? 0 : errno;
        close(fd);
        return iRet;
    }
    if (errno != ELOOP)
        return errno;
    if (stat(sHost.c_str(), pst) != 0)
        return errno;
    if (HostRealUnder(sFloor, sHost.c_str()))
        return 0;
    *pfOutside = true;
    return ENOENT;
}

/*
 * LookupCase - the second tier: walk the components from the floor.  The
 * first component that exists in no case, and everything after it, is kept
 * as written; a missing component before the last one, or a component that
 * is not a folder, means the parent of the entry is missing.  A walk that
 * met a link checks where it ended up: outside the floor is missing too.
 */
static void LookupCase(const HostLexical &lex, HostPath *pPath)
{
    std::string sCur = lex.sFloor;
    std::string sFolder;                /* the last folder that existed */
    bool fMissing = false;
    bool fLink = false;
    size_t cComp = lex.aComp.size();
    for (size_t i = 0; i < cComp; i++) {
        const std::string &sComp = lex.aComp[i];
        std::string sCand = HostJoin(sCur, sComp);
        if (fMissing) {
            sCur = sCand;
            continue;
        }
        struct stat st;
        if (lstat(sCand.c_str(), &st) == 0) {
            fLink = fLink || S_ISLNK(st.st_mode);
            sCur = sCand;
            continue;
        }
        int iErr = errno;
        std::string sFound;
        if (iErr == ENOENT && FoldScan(sCur, sComp, &sFound)) {
            sCur = HostJoin(sCur, sFound);
            if (!fLink && lstat(sCur.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                fLink = true;
            continue;
        }
        fMissing = true;
        sFolder = sCur;
        pPath->iStatErrno = iErr;
        if (i + 1 < cComp || iErr == ENOTDIR)
            pPath->fParentMissing = true;
        sCur = sCand;
    }
    pPath->sHost = sCur;
    bool fCheck = fLink && lex.chDrive != 0;
    if (fMissing) {
        if (fCheck && !HostRealUnder(lex.sFloor, sFolder.c_str())) {
            pPath->fOutside = true;
            pPath->fParentMissing = true;
        }
        return;
    }
    if (stat(sCur.c_str(), &pPath->st) != 0) {
        pPath->iStatErrno = errno;
        return;
    }
    pPath->fStat = true;
    pPath->iStatErrno = 0;
    if (fCheck && !HostRealUnder(lex.sFloor, sCur.c_str()))
        MarkOutside(lex.sFloor, sCur, pPath);
}

/*
 * HostResolvePath - see host.h.  The stat of the first tier is handed back
 * in *pPath so that the caller does not ask the file system twice.  Outside
 * every drive (a relative path from a working directory on none) there is
 * no drive to leave, so links are followed as the host follows them.  The
 * drive's root is looked at only when nothing was found, or the path names
 * the root itself: a drive whose setting names no folder does not exist.
 */
APIRET HostResolvePath(PCSZ pszPath, HostPath *pPath)
{
    *pPath = HostPath();
    HostLexical lex;
    APIRET rc = HostLexPath(pszPath, &lex);
    if (rc != NO_ERROR)
        return rc;
    pPath->sFloor = lex.sFloor;
    pPath->chDrive = lex.chDrive;
    pPath->fDriveRoot = lex.fFloorIsRoot && lex.aComp.empty();

    std::string sHost = HostLexJoined(lex);

    bool fOutside = false;
    int iErr;
    if (lex.chDrive != 0)
        iErr = StatInside(lex.sFloor, sHost, &pPath->st, &fOutside);
    else
        iErr = stat(sHost.c_str(), &pPath->st) == 0 ? 0 : errno;
    if (iErr == 0) {
        pPath->sHost = sHost;
        pPath->fStat = true;
    } else if (fOutside) {
        pPath->sHost = sHost;
        MarkOutside(lex.sFloor, sHost, pPath);
    } else if (iErr != ENOENT && iErr != ENOTDIR) {
        pPath->sHost = sHost;           /* case cannot be the reason */
        pPath->iStatErrno = iErr;
    } else {
        LookupCase(lex, pPath);
    }

    if (lex.chDrive != 0) {
        bool fRootIsFolder = pPath->fDriveRoot && pPath->fStat ? S_ISDIR(pPath->st.st_mode)
                           : pPath->fStat || HostDriveIsFolder(lex.sFloor);
        if (!fRootIsFolder) {
            *pPath = HostPath();
            return ERROR_INVALID_DRIVE;
        }
    }
    return NO_ERROR;
}

/*
 * HostRelativeAbsent - see host.h.  The one place where the walk engine's
 * kept names are asked for a name's absence without a read
 * (HostFoldKeptAbsent); CrtStat asks it before it resolves any path, and
 * nothing else asks the kept names so.  The first component is looked up as
 * LookupCase looks it up, in the working directory itself: off every drive
 * that directory is the floor, and on a drive the walk from the root reaches
 * it through the names getcwd gives, which are exact and hold no link, and
 * no ".." can climb out of it.  One lstat and the folded names' check
 * instead of a real path for every mapped root; while the directory's
 * names are kept and answer, their one stat alone.
 */
bool HostRelativeAbsent(PCSZ pszPath)
{
    std::string sFirst;
    if (!HostLexRelativeFirst(pszPath, &sFirst))
        return false;
    if (HostFoldKeptAbsent(std::string(), sFirst.c_str()))
        return true;
    struct stat st;
    if (lstat(sFirst.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    std::string sFound;
    return !FoldScan(std::string(), sFirst, &sFound);
}
