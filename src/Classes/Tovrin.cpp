/*
 * Runs a small tapping game on a three by three board, drawn with OpenGL ES 1 into a view's own
 * drawable layer. A repeating timer calls drawView, which first moves the game on by one frame and
 * then draws the board, so game speed follows the frame rate. Each cell of showStatus_ is 0
 * (idle), 1 (shown) or 2 (spinning): spawning switches cells between 0 and 1, a touch turns 1 into
 * 2 and scores, and the end of the spin returns it to 0. The context must be current and the
 * framebuffer built before setupView, which leaves the matrices, vertex arrays and textures that
 * later frames rely on.
 */
#include "Classes/Tovrin.h"

#include <GLES/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/Log.h"
#include "formats/pictures/ImageFile.h"
#include "gl/DrawableLayer.h"
#include "raster/BitmapContext.h"
#include "shell/app/ClassRegistry.h"
#include "texture2d/Texture2D.h"

using platform::log;

// How far each cell's spin has gone, indexed row * 3 + column. It stays at 0 outside a spin. These
// two arrays are at file scope, so they are shared by every Tovrin rather than held per view.
GLfloat spriteEventCount[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
// The way each cell moves in depth while it spins: 1 takes it away from the eye, -1 towards it.
GLfloat spriteEventDir[9] = {1, -1, 1, -1, 1, -1, 1, -1, 1};

// A unit square centred on the origin, in triangle strip order, so that glRotatef turns a cell
// about its own middle.
const GLfloat spriteVertices[8] = {
    -0.5f, -0.5f,  //
    0.5f,  -0.5f,  //
    -0.5f, 0.5f,   //
    0.5f,  0.5f,   //
};

// One pair for each vertex above. The top edge has t = 0, the first row of the uploaded pixels,
// and s runs from right to left, so the picture is mirrored sideways.
const GLshort spriteTexcoords[8] = {
    1, 1,  //
    0, 1,  //
    1, 0,  //
    0, 0,  //
};

// x, y centres of the cells, row by row from the top. Cell 5 (row 1, column 2) reads entries 10
// and 11: 0.65, -0.3. Centres are 0.65 and 0.7 apart while the square is 1 wide, so neighbours
// overlap and drawing order matters.
const GLfloat spriteLocation[18] = {
    -0.65f, 0.4f,  0.0f, 0.4f,  0.65f, 0.4f,   //
    -0.65f, -0.3f, 0.0f, -0.3f, 0.65f, -0.3f,  //
    -0.65f, -1.0f, 0.0f, -1.0f, 0.65f, -1.0f,  //
};

PLATFORM_REGISTER_CLASS(Tovrin, Tovrin::initWithCoder);

// ---------------------------------------------------------------------------------------------
// Rendering surface

std::unique_ptr<platform::Layer> Tovrin::layerClass() const {
    return std::make_unique<platform::DrawableLayer>();
}

std::shared_ptr<Tovrin> Tovrin::initWithCoder(platform::Coder& coder) {
    std::shared_ptr<Tovrin> self(new Tovrin());
    if (!self->View::initWithCoder(coder)) return nullptr;

    auto& drawableLayer = static_cast<platform::DrawableLayer&>(self->layer());
    drawableLayer.setOpaque(true);
    // Without retained backing a presented buffer's contents can't be counted on afterwards, so
    // drawView clears and redraws the whole board each frame. This is set before
    // createFramebuffer, which takes its storage from the layer.
    drawableLayer.setDrawableProperties(
        {/*retainedBacking=*/false, platform::kDrawableColorFormatRGBA8});

    self->context_ = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1);
    if (!self->context_ || !platform::GLContext::setCurrentContext(self->context_.get()) ||
        !self->createFramebuffer())
        return nullptr;  // releasing the view runs its teardown

    log("initWithCode");
    self->animationInterval_ = 1.0 / 60.0;
    self->setScores(0);
    // Loaded and kept, never drawn: the field of cells is a plain clear colour.
    self->bg_ = Texture2D::initWithImagePath("lime-green-bubbles-wallpaper.jpg");
    // Comes after createFramebuffer, since it needs a current context and the backing size read
    // there.
    self->setupView();
    return self;
}

// Makes a view with game state but no GL: context_ stays null. drawView and layoutSubviews use the
// context, so they must not be called on it; stepGame and hitSpriteAtPoint need none.
std::shared_ptr<Tovrin> Tovrin::initWithoutContext(platform::Rect frame) {
    std::shared_ptr<Tovrin> self(new Tovrin());
    self->setFrame(frame);
    // What initWithCoder sets besides GL; nothing here draws a random number or logs.
    self->animationInterval_ = 1.0 / 60.0;
    self->setScores(0);
    return self;
}

// Rebuilds the framebuffer because its storage is sized from the layer. The drawView at the end
// also steps the game, so each layout pass counts as one frame.
void Tovrin::layoutSubviews() {
    platform::GLContext::setCurrentContext(context_.get());  // before any GL call of the pass
    destroyFramebuffer();
    createFramebuffer();
    drawView();
}

bool Tovrin::createFramebuffer() {
    glGenFramebuffersOES(1, &viewFramebuffer_);
    glGenRenderbuffersOES(1, &viewRenderbuffer_);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, viewFramebuffer_);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, viewRenderbuffer_);
    // Allocates storage for the renderbuffer bound just above, taking size and format from the
    // layer; the width and height can be read back only after this.
    context_->renderbufferStorage(GL_RENDERBUFFER_OES,
                                  static_cast<platform::DrawableLayer*>(&layer()));
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                 viewRenderbuffer_);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &backingWidth_);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES,
                                    &backingHeight_);
    if (glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) {
        log("failed to make complete framebuffer object %x",
            glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES));
        return false;
    }
    return true;
}

void Tovrin::destroyFramebuffer() {
    // GL ignores the name 0 in a delete, so zeroing the names makes a second call harmless.
    glDeleteFramebuffersOES(1, &viewFramebuffer_);
    viewFramebuffer_ = 0;
    glDeleteRenderbuffersOES(1, &viewRenderbuffer_);
    viewRenderbuffer_ = 0;
    if (depthRenderbuffer_) {
        glDeleteRenderbuffersOES(1, &depthRenderbuffer_);
        depthRenderbuffer_ = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Frame timer

void Tovrin::startAnimation() {
    // The callback holds a bare `this`, so the timer must be stopped before the view goes, as the
    // destructor does. Expects no timer to be running: the assignment does not invalidate an
    // earlier one.
    animationTimer_ = platform::Timer::scheduledTimer(
        animationInterval_, [this] { drawView(); }, true);
}

void Tovrin::stopAnimation() {
    setAnimationTimer(nullptr);
}

// Invalidates the old timer before taking the new one, so passing the timer already held would
// stop it. Null just stops the animation.
void Tovrin::setAnimationTimer(platform::Timer* newTimer) {
    if (animationTimer_) animationTimer_->invalidate();
    animationTimer_ = newTimer;
}

void Tovrin::setAnimationInterval(platform::TimeInterval interval) {
    animationInterval_ = interval;
    // A timer keeps the interval it was scheduled with, so a running one is replaced; a stopped
    // animation stays stopped and uses the new value at its next start.
    if (animationTimer_) {
        stopAnimation();
        startAnimation();
    }
}

// ---------------------------------------------------------------------------------------------
// Scene

namespace {

// Decodes an image into premultiplied RGBA through a bitmap context in the image's own colour
// space. The buffer starts zeroed, so pixels the image does not cover are transparent black.
std::unique_ptr<GLubyte[]> drawIntoBuffer(const platform::Image& image, size_t width,
                                          size_t height) {
    // Null when the memory cannot be had. If only the bitmap context fails, the caller still gets
    // the zeroed buffer, which is a fully transparent picture.
    std::unique_ptr<GLubyte[]> data(new (std::nothrow) GLubyte[width * height * 4]());
    if (!data) return nullptr;
    auto context = platform::BitmapContext::create(
        data.get(), width, height, 8, width * 4, image.colorSpace(),
        static_cast<uint32_t>(platform::ImageAlphaInfo::PremultipliedLast));
    if (context)
        context->drawImage(
            platform::makeRect(0, 0, static_cast<float>(width), static_cast<float>(height)), image);
    return data;
}

}  // namespace

void Tovrin::setupView() {
    glViewport(0, 0, backingWidth_, backingHeight_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Multiplies onto the identity loaded just above, and sets the viewport again from the view's
    // bounds, replacing the one set from the backing size.
    setViewFrustum();
    // Left selected for good: drawView's push, translate and rotate calls act on the current
    // matrix and never choose one.
    glMatrixMode(GL_MODELVIEW);

    glClearColor(0.5f, 0.7f, 0.8f, 1.0f);
    // GL keeps the pointer and reads the array at each draw call, so the array has to outlive this
    // method.
    glVertexPointer(2, GL_FLOAT, 0, spriteVertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glTexCoordPointer(2, GL_SHORT, 0, spriteTexcoords);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    // The second image is decoded and uploaded too, although no frame ever draws it: the game has
    // always carried it, and its texture name is part of the view's state.
    auto sprite = platform::ImageFile::imageNamed("00-2.png");
    auto second = platform::ImageFile::imageNamed("00-1.png");
    const platform::Image* spriteImage = sprite ? sprite->image().get() : nullptr;
    const platform::Image* bgImage = second ? second->image().get() : nullptr;
    // Both images are needed: if either is missing, no texture is made at all.
    if (!spriteImage || !bgImage) return;

    const size_t width = spriteImage->width(), height = spriteImage->height();
    const size_t bgWidth = bgImage->width(), bgHeight = bgImage->height();
    auto spriteData = drawIntoBuffer(*spriteImage, width, height);
    auto bgData = drawIntoBuffer(*bgImage, bgWidth, bgHeight);

    // Three names for two images: the third is made and never bound.
    glGenTextures(3, spriteTexture_);
    glBindTexture(GL_TEXTURE_2D, spriteTexture_[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, spriteData.get());
    spriteData.reset();
    // The default minifying filter reads mipmaps, and a texture lacking them is incomplete and
    // would not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);  // no mipmaps are made

    glBindTexture(GL_TEXTURE_2D, spriteTexture_[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(bgWidth),
                 static_cast<GLsizei>(bgHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, bgData.get());
    bgData.reset();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void Tovrin::setViewFrustum() {
    const GLfloat zNear = 0.1f, zFar = 1000.0f, fieldOfView = 60.0f;
    glMatrixMode(GL_PROJECTION);
    // Half the near plane's width, for 60 degrees across: 0.1 * tan(30 degrees) is about 0.058.
    // The height follows from the aspect, so 320 x 480 bounds give about 0.087. Bounds must not be
    // empty, as the height is a divisor.
    const GLfloat size =
        zNear * tanf(static_cast<float>(fieldOfView / 180.0 * 3.141592653589793 / 2.0));
    const platform::Rect rect = bounds();
    const GLfloat aspect = rect.size.width / rect.size.height;
    glFrustumf(-size, size, -size / aspect, size / aspect, zNear, zFar);
    glViewport(0, 0, static_cast<GLint>(rect.size.width), static_cast<GLint>(rect.size.height));
}

// ---------------------------------------------------------------------------------------------
// Frame

void Tovrin::drawView() {
    stepGame();

    platform::GLContext::setCurrentContext(context_.get());  // another view may have drawn since
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, viewFramebuffer_);
    glClear(GL_COLOR_BUFFER_BIT);

    for (int k = 0; k < 9; ++k) {  // no depth test: a later cell covers an earlier one
        switch (showStatus_[0][k / 3][k % 3]) {
            case 1:
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, spriteTexture_[0]);  // [1] is never drawn
                // The pixels were decoded with colour already multiplied by alpha, so the source
                // factor is GL_ONE; GL_SRC_ALPHA would apply alpha twice and darken the edges.
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                glEnable(GL_BLEND);
                glPushMatrix();
                glTranslatef(spriteLocation[2 * k], spriteLocation[2 * k + 1], -2.0f);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                glPopMatrix();
                break;
            case 2:
                // Texturing and blending are already on: a cell spins only after it was shown.
                glPushMatrix();
                // From depth -2 a count of 3 ends at -5 for direction 1. For direction -1 the cell
                // comes closer and is clipped once the count passes 1.9, where it crosses the near
                // plane at 0.1. The turn reaches 180 degrees in either case.
                glTranslatef(spriteLocation[2 * k], spriteLocation[2 * k + 1],
                             -2.0f - spriteEventDir[k] * spriteEventCount[k]);
                glRotatef(60.0f * spriteEventCount[k], 0.0f, 0.0f, 1.0f);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                glPopMatrix();
                break;
            default:
                break;
        }
    }

    // Presenting shows whichever renderbuffer is bound, so ours is bound again first.
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, viewRenderbuffer_);
    context_->presentRenderbuffer(GL_RENDERBUFFER_OES);
}

// ---------------------------------------------------------------------------------------------
// Board

void Tovrin::stepGame() {
    // Counts 0 to 180, so spawns are 181 frames apart, about three seconds at 60 frames a second.
    if (++gameCount_ == 181) gameCount_ = 0;
    // The spawn comes first: a spin that ends on a spawn frame leaves its cell idle until the next.
    if (gameCount_ == 0) spawnSprites();
    advanceSpins();
}

void Tovrin::spawnSprites() {
    for (int k = 0; k < 9; ++k) {
        int& state = showStatus_[0][k / 3][k % 3];
        // A spinning cell is left alone: changing its state here would stop advanceSpins from
        // finishing the spin and resetting its count.
        if (state == 2) continue;
        // One chance in five of being shown. A shown cell nobody hit is drawn for again too, so it
        // may vanish.
        state = (std::rand() % 5 == 0) ? 1 : 0;
    }
}

void Tovrin::advanceSpins() {
    for (int k = 0; k < 9; ++k) {
        int& state = showStatus_[0][k / 3][k % 3];
        if (state != 2) continue;
        // About 60 steps of 0.05 take the count past 3, so a spin lasts around a second at 60
        // frames a second.
        spriteEventCount[k] = static_cast<GLfloat>(static_cast<double>(spriteEventCount[k]) + 0.05);
        if (spriteEventCount[k] > 3.0f) {
            state = 0;
            // Reset here because hitSpriteAtPoint only changes the state and relies on the count
            // being 0 when a spin starts.
            spriteEventCount[k] = 0.0f;
            spriteEventDir[k] = (std::rand() % 2 == 1) ? 1.0f : -1.0f;
        }
    }
}

void Tovrin::hitSpriteAtPoint(platform::Point point) {
    // Far-off or non-numeric points have no nearest integer; they are off the board all the same.
    const float dx = point.x - 60.0f, dy = point.y - 130.0f;
    const bool finite = std::fabs(dx) < 1.0e9f && std::fabs(dy) < 1.0e9f;
    // Cells are 80 wide and 100 high in view coordinates, a grid separate from spriteLocation, so
    // moving the drawn cells means changing this too. The point (150, 340) gives 90 / 80 = 1 and
    // 210 / 100 = 2: column 1, row 2.
    const long column = finite ? std::lrint(static_cast<double>(dx)) / 80 : -1;
    const long row = finite ? std::lrint(static_cast<double>(dy)) / 100 : -1;
    if (row < 0 || row > 2 || column < 0 || column > 2) {
        log("showStatus %d", 0);
        return;
    }
    int& state = showStatus_[0][row][column];
    log("showStatus %d", state);
    // Only a shown cell scores, and it leaves that state at once, so a finger dragged about inside
    // it earns the 20 points once.
    if (state == 1) {
        state = 2;
        scores_ += 20;
        log("scores end touch: %d", scores_);
    }
}

// ---------------------------------------------------------------------------------------------
// Touches

void Tovrin::touchesBegan(const platform::TouchSet&, const platform::Event*) {
    log("Touches Began");
}

void Tovrin::touchesMoved(const platform::TouchSet& touches, const platform::Event*) {
    log("Touches Moved");
    const platform::Touch* touch = touches.anyObject();
    if (!touch) return;
    const platform::Point point = touch->locationInView(this);
    log("%0.2f", static_cast<double>(point.x));
    log("%0.2f", static_cast<double>(point.y));
    // Moving counts as hitting, so one drag can collect several cells. Just one touch of the set
    // is used here, whereas touchesEnded tries each of them.
    hitSpriteAtPoint(point);
}

void Tovrin::touchesEnded(const platform::TouchSet& touches, const platform::Event*) {
    log("No Touch Event");
    for (const auto& touch : touches) {
        const platform::Point point = touch->locationInView(this);
        log("%0.2f", static_cast<double>(point.x));
        log("%0.2f", static_cast<double>(point.y));
        hitSpriteAtPoint(point);
        if (touch->tapCount() == 2)
            log("Double Tapped");
        else if (touch->tapCount() > 2)
            log("Tap Count : %d", static_cast<int>(touch->tapCount()));
    }
}

// ---------------------------------------------------------------------------------------------
// Teardown

Tovrin::~Tovrin() {
    // Comes first, so that no timer callback can reach a view that is partly torn down.
    stopAnimation();
    // The background texture lives in our context: release it there, even when another context is
    // current now, and leave that one current afterwards.
    if (bg_) {
        platform::GLContext* current = platform::GLContext::currentContext();
        if (current != context_.get()) platform::GLContext::setCurrentContext(context_.get());
        bg_.reset();
        if (current != context_.get()) platform::GLContext::setCurrentContext(current);
    }
    // Our context must not stay current once it is released; another view's current context is
    // left as it is.
    if (context_ && platform::GLContext::currentContext() == context_.get())
        platform::GLContext::setCurrentContext(nullptr);
    context_.reset();
}
