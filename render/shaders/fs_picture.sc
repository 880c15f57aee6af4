$input v_texcoord0

#include <bgfx_shader.sh>
#include "shading.sh"

uniform vec4 u_light;

SAMPLER2D(s_dark, 0);
SAMPLER2D(s_lit, 1);
SAMPLER2D(s_beam, 2);

void main()
{
	vec4 base = texture2D(s_dark, v_texcoord0);
	vec4 lit = texture2D(s_lit, v_texcoord0);
	vec3 beam = texture2D(s_beam, v_texcoord0).rgb;
	gl_FragColor = litPictureColour(base, lit, beam, u_light.w);
}
